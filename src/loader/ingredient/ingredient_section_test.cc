/*
 * Runs the whole ingredient section against a fake scale and checks the calls made, the records
 * left in the scale, both output streams, the message boxes and the error flag. Each test writes
 * the settings and a data file, fills the scale's records, may set a fault function that makes
 * chosen operations fail, and then runs the section. The pipeline tests run one file first without
 * a window and then with several, and require that everything an operator could see is equal.
 */
#include "loader/ingredient/ingredient_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "scalelink/result_codes.h"
#include "testing/loader/upload_fixture.h"

namespace velk {
namespace {

constexpr char kStarted[] =
    "Ingredient section has started...\nIngredient section is executing...\n";
constexpr char kEnd[] = "Ingredient section end\n";
// This box appears when the section ends early; a run that only skipped lines reaches the end line
// without it.
constexpr char kWriteBox[] = "Ошибка записи информации в весы! Проверьте данные!";

class IngredientSectionTest : public ::testing::Test, public UploadFixture {
 protected:
  void Run() { IngredientSection(context); }
  // Indexing the map creates the record, which is what makes the scale hold that PLU; a number
  // left out stays unknown to it.
  void Seed(std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers) fake.scale().plus[n].name[0] = u"PLU";
  }
};

TEST_F(IngredientSectionTest, KeepsTheRecordsFieldsAndReplacesItsIngredients) {
  // Label Format=F3 has to be accepted, yet the record must keep its own format, 42.
  Config({"Ingredients=Yes", "Time Print=1", "Label Format=F3"});
  PluRecord& held = fake.scale().plus[12];
  held.name = {u"Rye", u"", u"Bread"};
  held.unit_price = u" 1.20 ";
  held.label_format = 42;
  held.barcode_format = 5;
  held.ean_data = u"2500000000000";
  held.mg_depart = 3;
  held.weighed = true;
  held.used_by_date = u"5";
  held.time_print = {u"1111", u"222"};
  held.ingredient.fill(u"old");
  // Size code 9 is outside 0 to 5 and counts as 0, so the ingredient line is expected with font 0.
  dir.Write("Ingred.txt", "12;9;Salt;\r\n");
  Run();
  // The order matters as much as the calls. The kept fields are all fetched before the second
  // ClearPLU and set again after it. The empty second name line gets its line number and font but
  // no set_PLUName, and the price " 1.20 " goes back trimmed as "1.20". With Time Print on, the
  // held time texts are replaced by zeros of the same lengths, four and three.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "ClearPLU() = 0",
                         "ReadPLU(12, false) = 0 -> 0",
                         "set_Font(7) = 0",
                         "set_LineNumber(1) = 0",
                         R"(get_PLUName() = 0 -> "Rye")",
                         "set_Font(7) = 0",
                         "set_LineNumber(2) = 0",
                         R"(get_PLUName() = 0 -> "")",
                         "set_Font(7) = 0",
                         "set_LineNumber(3) = 0",
                         R"(get_PLUName() = 0 -> "Bread")",
                         R"(get_UnitPrice() = 0 -> " 1.20 ")",
                         "get_LabelFormat1() = 0 -> 42",
                         "get_BarcodeFormat() = 0 -> 5",
                         R"(get_EANData() = 0 -> "2500000000000")",
                         "get_MGDepart() = 0 -> 3",
                         "get_Weighed() = 0 -> true",
                         R"(get_UsedByDate() = 0 -> "5")",
                         "ClearPLU() = 0",
                         "set_LineNumber(1) = 0",
                         "set_Font(7) = 0",
                         R"(set_PLUName("Rye") = 0)",
                         "set_LineNumber(2) = 0",
                         "set_Font(7) = 0",
                         "set_LineNumber(3) = 0",
                         "set_Font(7) = 0",
                         R"(set_PLUName("Bread") = 0)",
                         R"(set_UnitPrice("1.20") = 0)",
                         "set_LabelFormat1(42) = 0",
                         "set_BarcodeFormat(5) = 0",
                         R"(set_EANData("2500000000000") = 0)",
                         "set_MGDepart(3) = 0",
                         "set_Weighed(true) = 0",
                         R"(set_TimePrint1("0000") = 0)",
                         R"(set_TimePrint2("000") = 0)",
                         R"(set_UsedByDate("5") = 0)",
                         "set_LineNumber(1) = 0",
                         "set_Font(0) = 0",
                         R"(set_Ingredient("Salt") = 0)",
                         "WritePLU(12) = 0 -> 0",
                     }));
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
  EXPECT_EQ(harness.err.str(), "");
  EXPECT_EQ(harness.flags.error_flag, 0);
  const PluRecord& written = fake.scale().plus[12];
  EXPECT_EQ(written.ingredient[0], u"Salt");
  EXPECT_EQ(written.ingredient[1], u"");
  EXPECT_EQ(written.time_print[0], u"0000");
}

TEST_F(IngredientSectionTest, EmptyUsedByDateAndTimePrintOffSetNothing) {
  Config({"Ingredients=Yes"});
  Seed({4});
  dir.Write("Ingred.txt", "4;0;Salt;\r\n");
  Run();
  // The seeded record has no used-by date and Time Print is left at its default of 0, so neither
  // setter may be called; the name must still come through the clearing.
  EXPECT_TRUE(fake.CallsStartingWith("set_UsedByDate").empty());
  EXPECT_TRUE(fake.CallsStartingWith("set_TimePrint").empty());
  EXPECT_EQ(fake.scale().plus[4].name[0], u"PLU");
}

TEST_F(IngredientSectionTest, TextIsCutBySizeCode) {
  struct Case {
    int32_t code;
    size_t length;  // of the text; npos: the text has no delimiter after it
    std::vector<size_t> lines;
    int32_t font;
  };
  constexpr size_t kNoDelimiter = std::string::npos;
  // The expected lines show both limits of a size code. For code 0, 130 characters give 60 + 60 +
  // 10, while 700 give eleven lines of 60, which is 660, and the last 40 are dropped. For code 3,
  // 400 characters stop at five lines of 52, which is 260. Codes 9 and -1 behave as 0. An empty
  // text and one without its closing delimiter both give no lines.
  const std::vector<Case> cases = {
      {0, 130, {60, 60, 10}, 0},
      {3, 400, {52, 52, 52, 52, 52}, 3},
      {0, 60, {60}, 0},
      {0, 61, {60, 1}, 0},
      {0, 700, std::vector<size_t>(11, 60), 0},
      {1, 990, std::vector<size_t>(8, 59), 1},
      {2, 990, std::vector<size_t>(7, 52), 2},
      {4, 990, {37, 37, 37}, 4},
      {5, 990, std::vector<size_t>(5, 34), 5},
      {9, 4, {4}, 0},
      {-1, 61, {60, 1}, 0},
      {0, 0, {}, 0},
      {0, kNoDelimiter, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + ", " + std::to_string(c.length));
    // A fixture of its own for each case keeps calls, records and output from adding up over the
    // table.
    UploadFixture f;
    f.Config({"Ingredients=Yes"});
    f.fake.scale().plus[12].ingredient.fill(u"old");
    std::string text;
    // The letters run through the alphabet, so a piece cut at the wrong place would not match; a
    // text of one repeated letter would hide that.
    for (size_t i = 0; i < (c.length == kNoDelimiter ? 12 : c.length); ++i) {
      text += static_cast<char>('a' + i % 26);
    }
    f.dir.Write("Ingred.txt", "12;" + std::to_string(c.code) + ";" + text +
                                  (c.length == kNoDelimiter ? "" : ";") + "\r\n");
    IngredientSection(f.context);
    EXPECT_EQ(f.fake.CallsStartingWith("set_Ingredient").size(), c.lines.size());
    const PluRecord& written = f.fake.scale().plus[12];
    size_t at = 0;
    for (size_t i = 0; i < written.ingredient.size(); ++i) {
      // Lines past the expected ones must be empty. Since the record started full of "old", this
      // also shows that a text giving no lines still clears the former ingredients.
      size_t expected = i < c.lines.size() ? c.lines[i] : 0;
      EXPECT_EQ(written.ingredient[i], Cp1251ToUtf16(text.substr(at, expected))) << i;
      if (expected > 0) {
        EXPECT_EQ(written.ingredient_font[i], c.font) << i;
      }
      at += expected;
    }
    EXPECT_EQ(f.harness.out.str(), std::string(kStarted) + kEnd);
  }
}

TEST_F(IngredientSectionTest, FailedWriteEndsTheSectionWithTheBox) {
  Config({"Ingredients=Yes", "Errors=Stop"});
  Seed({7, 8, 9});
  dir.Write("Ingred.txt", "7;0;Salt;\r\n8;0;Sugar;\r\n9;0;Flour;\r\n");
  // The fault function is asked for each operation: a value becomes the operation's result, and
  // nullopt lets the fake scale act as usual.
  fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
    if (op == "WritePLU" && n == 8) return -2;
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(fake.CallsStartingWith("ReadPLU"),
            (std::vector<std::string>{"ReadPLU(7, false) = 0 -> 0", "ReadPLU(8, false) = 0 -> 0"}));
  EXPECT_EQ(harness.prompts.messages, std::vector<std::string>{kWriteBox});
  // The status is zero because the call itself went through; the refusal shows only in the result.
  EXPECT_EQ(harness.err.str(),
            "Ingred.txt line 2: writing PLU 8 into the scale failed (status 0x00000000, result "
            "-2: refused by the scale); section ended\n");
  EXPECT_EQ(harness.flags.error_flag, 1);
  // An early end leaves out the end line, so the output stops after the start lines.
  EXPECT_EQ(harness.out.str(), kStarted);
  EXPECT_EQ(fake.scale().plus[7].ingredient[0], u"Salt");
}

TEST_F(IngredientSectionTest, PluThatTheScaleDoesNotHoldIsNamedAndSkipped) {
  Config({"Ingredients=Yes"});
  // PLU 8 is left out on purpose, so its read finds no record. PLU 9 is seeded but its read gives
  // -4; both must be named as not in the scale.
  Seed({7, 9, 10});
  dir.Write("Ingred.txt", "7;0;Salt;\r\n8;0;Sugar;\r\n9;0;Flour;\r\n10;0;Malt;\r\n");
  // 9 lies outside the scale's table.
  fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
    if (op == "ReadPLU" && n == 9) return -4;
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(harness.err.str(),
            "Ingred.txt line 2: PLU 8 is not in the scale; line skipped\n"
            "Ingred.txt line 3: PLU 9 is not in the scale; line skipped\n");
  EXPECT_EQ(fake.CallsStartingWith("WritePLU"),
            (std::vector<std::string>{"WritePLU(7) = 0 -> 0", "WritePLU(10) = 0 -> 0"}));
  // count() is used because indexing with 8 would create the very record whose absence is checked.
  EXPECT_EQ(fake.scale().plus.count(8), 0u);
  // A PLU the scale lacks costs its line but does not raise the flag, unlike the failed read in
  // the next test.
  EXPECT_EQ(harness.flags.error_flag, 0);
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
}

// A scale that is there but cannot give one record costs that line, not the rest of the file.
TEST_F(IngredientSectionTest, ScaleFailureOnReadSkipsTheLineAndFailsTheSection) {
  Config({"Ingredients=Yes"});
  Seed({7, 8, 9});
  dir.Write("Ingred.txt", "7;0;Salt;\r\n8;0;Sugar;\r\n9;0;Flour;\r\n");
  fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
    if (op == "ReadPLU" && n == 8) return -5;
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(harness.err.str(),
            "Ingred.txt line 2: reading PLU 8 from the scale failed (status 0x00000000, result -5: "
            "scale failure); line skipped\n");
  EXPECT_TRUE(harness.prompts.messages.empty());
  EXPECT_EQ(fake.CallsStartingWith("WritePLU"),
            (std::vector<std::string>{"WritePLU(7) = 0 -> 0", "WritePLU(9) = 0 -> 0"}));
  // The failed PLU raises the flag, yet the section still runs to its end line and shows no box.
  EXPECT_EQ(harness.flags.error_flag, 1);
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
  const UploadResult& counts = harness.context.result.upload;
  EXPECT_EQ(counts.written, 2);
  // ASSERT stops the test here if the list is empty, so the indexing below stays in range.
  ASSERT_EQ(counts.failed_records.size(), 1u);
  EXPECT_EQ(counts.failed_records[0].line, 2);
  EXPECT_EQ(counts.failed_records[0].plu, 8);
}

TEST_F(IngredientSectionTest, LinkFailureOnReadEndsTheSection) {
  Config({"Ingredients=Yes"});
  Seed({7, 8, 9});
  dir.Write("Ingred.txt", "7;0;Salt;\r\n8;0;Sugar;\r\n9;0;Flour;\r\n");
  // The counterpart of the scale failure above: here the call itself fails, as the negative status
  // 0x80040212 in the message shows, so no later line is tried and the section ends with the box.
  fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
    if (op == "ReadPLU" && n == 8) return kResultConnectionLost;
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(harness.err.str(),
            "Ingred.txt line 2: reading PLU 8 from the scale failed (status 0x80040212, result "
            "-102: connection lost); section ended\n");
  EXPECT_EQ(harness.prompts.messages, std::vector<std::string>{kWriteBox});
  EXPECT_EQ(fake.CallsStartingWith("WritePLU"), std::vector<std::string>{"WritePLU(7) = 0 -> 0"});
  EXPECT_TRUE(fake.CallsStartingWith("ReadPLU(9").empty());
  EXPECT_EQ(harness.flags.error_flag, 1);
  EXPECT_EQ(harness.out.str(), kStarted);
}

TEST_F(IngredientSectionTest, LineWithABadIntegerIsNamedAndSkipped) {
  // The delimiter setting has two characters while the file separates its fields with one. The
  // path is given with a backslash, and the messages must repeat it as configured.
  Config({"Ingredients=Yes", "IngredFile=data\\ingred.txt", "Delimiter=||"});
  Seed({7, 9});
  dir.Write("data/ingred.txt", "7|0|Salt|\nx|0|Sugar|\n9|Flour|\n9|1|Flour|\n");
  Run();
  EXPECT_EQ(harness.err.str(),
            "data\\ingred.txt line 2: field 1 (PLU number) is not a 32-bit integer: \"x\"; line "
            "skipped\n"
            "data\\ingred.txt line 3: field 2 (size code) is not a 32-bit integer: \"Flour\"; "
            "line skipped\n");
  EXPECT_EQ(fake.CallsStartingWith("ReadPLU"),
            (std::vector<std::string>{"ReadPLU(7, false) = 0 -> 0", "ReadPLU(9, false) = 0 -> 0"}));
  EXPECT_EQ(fake.scale().plus[9].ingredient_font[0], 1);
  EXPECT_EQ(harness.flags.error_flag, 1);
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
}

TEST_F(IngredientSectionTest, EmptyLineEndsTheDataAndALastLineNeedsNoLineEnd) {
  Config({"Ingredients=Yes"});
  Seed({7, 8, 9});
  // The empty second line ends the data, so PLU 8 behind it is never read although the scale holds
  // it.
  dir.Write("Ingred.txt", "7;0;Salt;\r\n\r\n8;0;Sugar;\r\n");
  Run();
  EXPECT_EQ(fake.CallsStartingWith("ReadPLU"),
            std::vector<std::string>{"ReadPLU(7, false) = 0 -> 0"});
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);

  UploadFixture f;
  f.Config({"Ingredients=Yes"});
  // A default record is enough for the scale to hold PLU 9.
  f.fake.scale().plus[9] = {};
  f.dir.Write("Ingred.txt", "9;0;Flour;");
  IngredientSection(f.context);
  EXPECT_EQ(f.fake.scale().plus[9].ingredient[0], u"Flour");
}

// What the operator, the scale and the summary see of one run, whether its requests went one at
// a time or many in flight.
struct Seen {
  std::string out;
  std::string err;
  int32_t error_flag;
  std::vector<std::string> boxes;
  // Built as "lines written failed skipped", followed by one " failed:line/plu" or " skipped:line"
  // for each entry, so that a single comparison covers totals and details.
  std::string counts;
  std::map<int32_t, PluRecord> plus;
  // The scale's operations in the order it did them.
  std::vector<std::string> done;
};

// `chained`: the link has chained writes (velksm_pipeline.h).
Seen IngredientRun(int32_t window, const std::string& file, std::set<int32_t> refused_writes,
                   bool chained = true) {
  UploadFixture f;
  f.Config({"Ingredients=Yes", "Errors=Stop", "Time Print=1"});
  // Forty records cover every number in the test files, including 31 after the end of the data, so
  // a line loaded by mistake would change a record.
  for (int32_t n = 1; n <= 40; ++n) f.fake.scale().plus[n].unit_price = u" 1.00 ";
  // A window of 0 makes the run that sends one request at a time, the yardstick for the others.
  f.fake.scale().pipeline_window = window;
  f.fake.scale().chained_writes = chained;
  f.dir.Write("Ingred.txt", file);
  Seen seen;
  f.fake.scale().fault = [&](std::string_view op, int32_t n) -> std::optional<int32_t> {
    // The operation is recorded before any fault is chosen, so failed operations appear in the
    // list too.
    seen.done.push_back(std::string(op) + " " + std::to_string(n));
    if (op == "ReadPLU" && n == 13) return kResultScaleFailure;
    if (op == "ReadPLU" && n == 14) return kResultNoSuchRecord;
    if (op == "WritePLU" && refused_writes.count(n) > 0) return -1;
    return std::nullopt;
  };
  IngredientSection(f.context);
  const UploadResult& r = f.context.result.upload;
  seen.counts = std::to_string(r.lines) + " " + std::to_string(r.written) + " " +
                std::to_string(r.failed) + " " + std::to_string(r.skipped);
  for (const FailedRecord& failed : r.failed_records) {
    seen.counts += " failed:" + std::to_string(failed.line) + "/" + std::to_string(failed.plu);
  }
  for (const SkippedLine& skipped : r.skipped_lines) {
    seen.counts += " skipped:" + std::to_string(skipped.line);
  }
  seen.out = f.harness.out.str();
  seen.err = f.harness.err.str();
  seen.error_flag = f.harness.flags.error_flag;
  seen.boxes = f.harness.prompts.messages;
  seen.plus = f.fake.scale().plus;
  // The scale must never have more requests outstanding than its window allows; for window 0 that
  // means none.
  EXPECT_LE(f.fake.scale().most_in_flight, static_cast<size_t>(std::max(window, 0)));
  if (window >= 8) {
    // Without this check a run that quietly went one line at a time would pass every comparison.
    // Half of a window of 8 is 4 reads, which is the least expected here.
    EXPECT_GE(f.fake.scale().most_in_flight, 4u) << "reads went ahead";
  }
  return seen;
}

// What is seen of a pipelined run is what is seen of a line at a time.
void ExpectTheSame(const Seen& pipelined, const Seen& one) {
  // The order of the scale's operations is not compared, because reads sent ahead may overtake the
  // writes of earlier lines.
  EXPECT_EQ(pipelined.err, one.err);
  EXPECT_EQ(pipelined.out, one.out);
  EXPECT_EQ(pipelined.error_flag, one.error_flag);
  EXPECT_EQ(pipelined.boxes, one.boxes);
  EXPECT_EQ(pipelined.counts, one.counts);
  EXPECT_EQ(pipelined.plus, one.plus);
}

// Reads ahead and writes in flight change nothing that is seen: the same lines on standard error
// in line order, the same records in the scale, ErrorFlag, box and counts, at any window.
TEST(IngredientSectionPipeline, ReadsAheadAndWritesInFlightChangeNothingThatIsSeen) {
  // The file mixes the cases that could upset the order: a number that does not convert, repeated
  // PLUs near and far, a text over the limit and one without its delimiter. The fault function
  // adds a failed read for PLU 13 and a missing record for PLU 14.
  std::string file;
  for (int32_t n = 1; n <= 30; ++n) {
    file += std::to_string(n) + ";0;Text " + std::to_string(n) + ";\r\n";
    if (n == 5) file += "x5;0;bad number;\r\n";
    if (n == 9) file += "3;1;" + std::string(1100, 'w') + ";\r\n";  // PLU 3 again, a long line
    if (n == 11) file += "11;0;no closing delimiter\r\n";
    if (n == 20) file += "20;2;PLU 20 again;\r\n";  // right behind its first write
  }
  // The empty line ends the data, so looking ahead must not load PLU 31 behind it.
  file += "\r\n31;0;after the end;\r\n";
  const Seen one = IngredientRun(0, file, {});
  EXPECT_EQ(one.error_flag, 1) << "the read of PLU 13 failed";
  EXPECT_NE(one.err.find(" ends the data; 1 further line is not loaded\n"), std::string::npos);
  // Windows 2 and 3 both allow a single read ahead, 64 allows 32, and the unchained runs repeat a
  // small and a large window.
  for (const auto& [window, chained] : std::vector<std::pair<int32_t, bool>>{
           {2, true}, {3, true}, {8, true}, {64, true}, {3, false}, {64, false}}) {
    SCOPED_TRACE(std::to_string(window) + (chained ? " chained" : " one write at a time"));
    const Seen pipelined = IngredientRun(window, file, {}, chained);
    ExpectTheSame(pipelined, one);
    // A PLU named twice is read again only after the first line's write went out.
    for (const std::string plu : {"3", "20"}) {
      // Positions in the list of operations stand for time. The second read is searched for from
      // just behind the first one, and it must come after the first write, or it would fetch the
      // record as it was before that write.
      const auto first_write =
          std::find(pipelined.done.begin(), pipelined.done.end(), "WritePLU " + plu);
      const auto second_read = std::find(
          std::next(std::find(pipelined.done.begin(), pipelined.done.end(), "ReadPLU " + plu)),
          pipelined.done.end(), "ReadPLU " + plu);
      EXPECT_LT(first_write, second_read) << plu;
    }
  }
}

// A refused write ends the section at its line, as a line at a time: nothing is said of the
// lines after it, the counts stop there, the lines before it are in the scale and none after
// it, whether the link chains the writes in flight or sends them one at a time.
TEST(IngredientSectionPipeline, ARefusedWriteEndsTheSectionAtItsLine) {
  std::string file;
  for (int32_t n = 1; n <= 30; ++n) {
    file += std::to_string(n) + ";0;Text " + std::to_string(n) + ";\r\n";
    // This line stands behind the refused write. A wide window may look at it before the refusal
    // is known, but it must not be reported, since a run of one line at a time never gets there.
    if (n == 10) file += "bad;0;x;\r\n";
  }
  const Seen one = IngredientRun(0, file, {8});
  EXPECT_EQ(one.boxes, std::vector<std::string>{kWriteBox});
  for (bool chained : {true, false}) {
    for (int32_t window : {2, 5, 64}) {
      SCOPED_TRACE(std::to_string(window) + (chained ? " chained" : " one write at a time"));
      const Seen pipelined = IngredientRun(window, file, {8}, chained);
      ExpectTheSame(pipelined, one);
    }
  }
}

TEST_F(IngredientSectionTest, MissingFile) {
  Config({"Ingredients=Yes"});
  Run();
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + "PLU file is absent\n");
  EXPECT_EQ(harness.flags.error_flag, 1);
  // The file is opened before the scale is touched, so a missing one must lead to no calls at all.
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace velk
