/*
 * Checks the JSON form of the scale's memory from several sides: a round trip through text, a
 * round trip through the store, the exact bytes of single records, the key order of the whole
 * document, and the messages for bad input. SampleMemory supplies the shared data for the round
 * trips and the form test, so a change to it must be matched by the literals in
 * FormHasTheDocumentedNamesInOrder. The byte tests pin the stored format: a changed key, order or
 * escape fails there even if reading back still works.
 */
#include "sim/memory_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "sim/record_json.h"
#include "sim/store.h"

namespace velk::sim {
namespace {

// Built from edge values: empty lines between filled ones, non-ASCII text, extreme integers, the
// first label format number and the last text number.
Memory SampleMemory() {
  Memory memory;
  PluRecord& bread = memory.plus[7];
  // The empty middle line must survive in place; dropping it would move the third line up.
  bread.name = {u"Хлеб", u"", u"ржаной"};
  bread.name_font = {7, 0, 7};
  bread.unit_price = u"1.20";
  bread.weighed = true;
  bread.label_format = 17;
  bread.barcode_format = -1;
  bread.ean_data = u"-100000000000";
  bread.time_print = {u"0000", u"000"};
  bread.ingredient[0] = u"Соль";
  bread.ingredient[1] = u"";
  bread.ingredient[2] = u"мука";
  bread.ingredient_font = {3, 0, 3};
  // A font on an empty line past the last text.
  bread.ingredient_font[5] = 2;
  // Record 12 leaves its name and ingredients at their defaults, so the form test can see the
  // ingredient arrays shrink to [].
  memory.plus[12].unit_price = u"9.90";
  memory.plus[12].mg_depart = INT32_MIN;
  memory.plus[12].label_format = INT32_MAX;
  // Index 787 is the last of the 788 layout values, so a layout cut short by one would lose this
  // -1.
  memory.label_formats[0][787] = -1;
  memory.texts[20] = {u"Fresh \"x\"", 2, 1};
  memory.shop_names[1] = {{u"Shop", u"", u""}, {1, 0, 0}, 4};
  TotalsRecord& totals = memory.totals[7];
  totals.plu = 7;
  totals.ean = u"2500007";
  totals.values[0] = {u"3", u"1.250", u"4.50", u"0", u"0"};
  totals.date = u"21.12.2026";
  // 38 appears twice and out of order, which shows that commands are neither sorted nor made
  // unique.
  memory.commands = {38, 1, 38};
  return memory;
}

TEST(MemoryJson, RoundTripKeepsEverything) {
  Memory memory = SampleMemory();
  Memory back;
  // Going through dump() and parse() puts real text between the two trees, so escaping and UTF-8
  // are tested along with the field mapping.
  Json json = Json::parse(MemoryToJson(memory).dump());
  const Status read = MemoryFromJson(json, &back);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(back, memory);
}

// `load` then `dump`: the store keeps each record in the same form.
TEST(MemoryJson, StoreGivesBackWhatWasLoaded) {
  std::unique_ptr<Store> store;
  ASSERT_TRUE(Store::Open(":memory:", &store).ok());
  const Status merged = store->Merge(SampleMemory());
  ASSERT_TRUE(merged.ok()) << merged.Message();
  Memory back;
  const Status read = store->ReadAll(&back);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(back, SampleMemory());
}

// Each record's text is JSON that reads back as the record, with the quote, the backslash and
// the control characters escaped.
TEST(MemoryJson, RecordTextsAreTheTreesDumpAndReadBack) {
  PluRecord plu;
  plu.name = {u"\"Хлеб\" \\ 1", u"tab\there", u"line\nbreak\x01\x1f\x7f"};
  plu.unit_price = u"1.20";
  plu.ingredient[3] = u"Соль";
  const std::string text = PluJson(7, plu);
  // With exceptions off, malformed text gives a discarded value, which the next assertion reports
  // together with the text.
  Json json = Json::parse(text, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << text;
  // Parsing and dumping again must give identical bytes, which holds the hand-written writer to
  // the library's compact form.
  EXPECT_EQ(json.dump(), text);
  int32_t number = 0;
  PluRecord back;
  const Status read = PluFromJson(json, "plu", &number, &back);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(number, 7);
  EXPECT_EQ(back, plu);

  TotalsRecord totals;
  totals.plu = 3;
  // The last cell of the last row: it shows that the whole 5 by 5 table is written, and the quote
  // that cells are escaped too.
  totals.values[4][4] = u"\"";
  EXPECT_EQ(Json::parse(TotalsJson(totals)).dump(), TotalsJson(totals));
}

// The bytes each record is kept as, escapes included: a store written before reads the same.
TEST(MemoryJson, RecordTextsKeepTheirBytes) {
  // Control characters below 0x20 are escaped, with short forms where JSON has them, while 0x7f
  // and the two UTF-8 bytes of the Cyrillic letter go out as they are.
  EXPECT_EQ(TextJson(20, {u"a\"\\\t\b\f\r\n\x01\x1f\x7fЖ", 2, -1}),
            "{\"number\":20,\"text\":\"a\\\"\\\\\\t\\b\\f\\r\\n\\u0001\\u001f\x7f\xd0\x96\","
            "\"font\":2,\"label\":-1}");
  EXPECT_EQ(ShopNameJson(1, {{u"Shop", u"", u"x"}, {1, 0, 0}, 4}),
            R"({"number":1,"name":["Shop","","x"],"font":[1,0,0],"label":4})");
  LabelLayout layout{};
  layout[0] = INT32_MIN;
  const std::string text = LabelFormatJson(3, layout);
  EXPECT_EQ(text.substr(0, 36), R"({"number":3,"layout":[-2147483648,0,)");
  // The 36-character prefix covers two of the 788 values. The other 786 are a "0" each, with 785
  // commas between them, then "]" and "}": 786 * 2 + 1 characters.
  EXPECT_EQ(text.size(), 36 + 786 * 2 + 1);
  TotalsRecord totals;
  totals.plu = 9;
  totals.values[0][0] = u"1";
  EXPECT_EQ(TotalsJson(totals).substr(0, 55),
            R"({"plu":9,"ean":"","mg":"","values":[["1","","","",""],[)");
}

TEST(MemoryJson, FormHasTheDocumentedNamesInOrder) {
  Json json = MemoryToJson(SampleMemory());
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"plus", "label_formats", "texts", "shop_names",
                                            "totals", "commands"}));
  // Ingredient texts stop at index 2, but the font 2 at index 5 keeps six lines in both arrays.
  EXPECT_EQ(json["plus"][0].dump(),
            R"({"number":7,"name":["Хлеб","","ржаной"],"name_font":[7,0,7],"unit_price":"1.20",)"
            R"("weighed":true,"used_by_date":"","mg_depart":0,"label_format":17,)"
            R"("barcode_format":-1,"ean_data":"-100000000000","time_print":["0000","000"],)"
            R"("ingredient":["Соль","","мука","","",""],"ingredient_font":[3,0,3,0,0,2]})");
  EXPECT_EQ(json["plus"][1]["ingredient"].dump(), "[]");
  EXPECT_EQ(json["plus"][1]["ingredient_font"].dump(), "[]");
  EXPECT_EQ(json["label_formats"][0]["layout"].size(), 788u);
  EXPECT_EQ(json["totals"][0]["values"].dump(),
            R"([["3","1.250","4.50","0","0"],["","","","",""],["","","","",""],)"
            R"(["","","","",""],["","","","",""]])");
  EXPECT_EQ(json["commands"].dump(), "[38,1,38]");
}

// The name array has one entry of three and the totals one row of five; what the document leaves
// out must read as empty rather than fail.
TEST(MemoryJson, ShortDocumentsFillTheDefaults) {
  Json json = Json::parse(R"({"plus": [{"number": 5, "name": ["Milk"]}],
                             "totals": [{"plu": 5, "values": [["1"]]}]})");
  Memory memory;
  const Status read = MemoryFromJson(json, &memory);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(memory.plus.at(5).name[0], u"Milk");
  EXPECT_EQ(memory.plus.at(5).name[1], u"");
  EXPECT_EQ(memory.totals.at(5).values[0][0], u"1");
  EXPECT_TRUE(memory.texts.empty());
}

TEST(MemoryJson, BadDocumentsNameThePlace) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each `error` is a fragment looked for inside the message, so the wording after it may change
  // freely. Among the integers, 18446744073709551615 and 4294967295 would both turn into -1 if
  // they were narrowed without a range check.
  const Case cases[] = {
      {R"([])", "expected a JSON object"},
      {R"({"plus": {}})", "plus: expected an array"},
      {R"({"plus": [{"name": []}]})", "plus[0].number: missing"},
      {R"({"plus": [{"number": 0}]})", "plus[0]: number 0 is outside"},
      {R"({"plus": [{"number": 1}, {"number": 2, "weighed": 1}]})", "plus[1].weighed"},
      {R"({"plus": [{"number": 1, "name": ["a", "b", "c", "d"]}]})", "plus[0].name: expected an"},
      {R"({"plus": [{"number": 2147483648}]})", "plus[0].number: expected a signed 32-bit"},
      {R"({"plus": [{"number": 1.5}]})", "plus[0].number: expected a signed 32-bit"},
      {R"({"plus": [{"number": 1, "ingredient": [1]}]})", "plus[0].ingredient: expected a text"},
      {R"({"texts": [{"number": 21}]})", "texts[0]: number 21 is outside"},
      {R"({"label_formats": [{"number": 1, "layout": 5}]})", "label_formats[0].layout"},
      {R"({"totals": [{"plu": 1, "values": [[], [], [], [], [], []]}]})", "totals[0].values"},
      {R"({"totals": [{"plu": 1, "values": [["1", "2", "3", "4", "5", "6"]]}]})",
       "totals[0].values"},
      {R"({"totals": [{"ean": "1"}]})", "totals[0].plu: missing"},
      {R"({"commands": [38, "38"]})", "commands[1]: expected a signed 32-bit"},
      {R"({"commands": [18446744073709551615]})", "commands[0]: expected a signed 32-bit"},
      {R"({"commands": [-2147483649]})", "commands[0]: expected a signed 32-bit"},
      {R"({"plus": [{"number": 1, "name_font": [0, 18446744073709551615]}]})",
       "plus[0].name_font: expected a signed 32-bit"},
      {R"({"texts": [{"number": 1, "label": 4294967295}]})",
       "texts[0].label: expected a signed 32-bit"},
  };
  for (const Case& c : cases) {
    Memory memory;
    const Status read = MemoryFromJson(Json::parse(c.json), &memory);
    EXPECT_TRUE(read.invalid()) << c.json;
    const std::string error = read.Message();
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
  }
  // One character over the limit. The nested braces build an object whose "texts" is an array
  // holding one object.
  Json too_long = {{"texts", {{{"number", 1}, {"text", std::string(kMaxFieldText + 1, 'a')}}}}};
  Memory memory;
  const Status read = MemoryFromJson(too_long, &memory);
  EXPECT_TRUE(read.invalid());
  EXPECT_NE(read.Message().find("texts[0].text: text longer"), std::string::npos) << read.Message();
}

}  // namespace
}  // namespace velk::sim
