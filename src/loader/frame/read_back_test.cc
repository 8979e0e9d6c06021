#include "loader/frame/read_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

PluRecord EveryField() {
  PluRecord record;
  record.name = {u"Rye", u"", u"Bread"};
  record.name_font = {7, 0, 7};
  record.unit_price = u"1.20";
  record.weighed = true;
  record.used_by_date = u"5";
  record.label_format = 42;
  record.barcode_format = 5;
  record.ean_data = u"2500000000000";
  record.mg_depart = 3;
  record.time_print = {u"0000", u"000"};
  record.ingredient[0] = u"Salt";
  record.ingredient_font[0] = 2;
  record.ingredient[3] = u"";  // an empty line with a font of its own
  record.ingredient_font[3] = 4;
  return record;
}

TEST(PutPlu, TakeCurrentPluGivesBackWhatWasPut) {
  PluRecord price_only;
  price_only.unit_price = u"0.99";
  for (const PluRecord& record : {PluRecord{}, price_only, EveryField()}) {
    RecordingFake fake;
    fake.link().ClearPLU();
    PutPlu(fake.link(), record);
    EXPECT_EQ(TakeCurrentPlu(fake.link()), record);
    EXPECT_TRUE(fake.CallsStartingWith("WritePLU").empty());
  }
}

TEST(PutPlu, SetsNothingThatClearPluLeavesSo) {
  RecordingFake fake;
  fake.link().ClearPLU();
  PutPlu(fake.link(), PluRecord{});
  EXPECT_EQ(fake.calls, std::vector<std::string>{"ClearPLU() = 0"});
}

TEST(CompareRecords, NamesTheFieldsAsTheCallerNamesTheRecord) {
  const TextRecord sent{u"Milk", 1, 0};
  const TextRecord held{u"Mil", 2, 0};
  std::vector<std::string> bare;
  for (const FieldMismatch& m : CompareText(sent, held, "")) bare.push_back(m.field);
  EXPECT_EQ(bare, (std::vector<std::string>{"text", "font"}));
  std::vector<std::string> named;
  for (const FieldMismatch& m : CompareText(sent, held, "text 3")) named.push_back(m.field);
  EXPECT_EQ(named, (std::vector<std::string>{"text 3", "font of text 3"}));

  ShopNameRecord shop_sent;
  shop_sent.name = {u"A", u"B", u"C"};
  ShopNameRecord shop_held = shop_sent;
  shop_held.name[1] = u"X";
  shop_held.label = 7;
  const std::vector<FieldMismatch> unset_line =
      CompareShopName(shop_sent, shop_held, "shop name line", {true, false, true});
  ASSERT_EQ(unset_line.size(), 1u);
  EXPECT_EQ(DescribeMismatch(unset_line[0]), "shop label: sent 0, read back 7");
  const std::vector<FieldMismatch> every_line =
      CompareShopName(shop_sent, shop_held, "line", {true, true, true});
  ASSERT_EQ(every_line.size(), 2u);
  EXPECT_EQ(DescribeMismatch(every_line[0]), R"(line 2: sent "B", read back "X")");
}

}  // namespace
}  // namespace velk
