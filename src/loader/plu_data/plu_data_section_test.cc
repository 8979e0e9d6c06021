/*
 * Runs the whole PLU upload against a fake scale that records each call, and checks the calls, the
 * stored records, both output streams and the error flag. A test first writes the INI lines and
 * the data file, sets any fault or pipeline window, and only then runs the section, which reads
 * them all during that one run. Tests that loop over cases build a new fixture for each, so calls,
 * records and flags do not carry over. The pipeline tests repeat one upload at several window
 * sizes and expect the same visible result each time.
 */
#include "loader/plu_data/plu_data_section.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/paths.h"
#include "scalelink/result_codes.h"
#include "testing/loader/upload_fixture.h"
#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

// Output is compared whole, so kStarted without kEnd after it shows that the section ended before
// it had opened the data file.
constexpr char kStarted[] = "PLUData section has started...\nPLUData section is executing...\n";
constexpr char kEnd[] = "PluData section end\n";

// Inheriting the upload fixture lets test bodies use its members directly; the table tests create
// an UploadFixture of their own per case instead.
class PluDataSectionTest : public ::testing::Test, public UploadFixture {
 protected:
  void Run() { PluDataSection(context); }
  // Each entry reads "WritePLU(number) = status -> result", so "= 0 -> -4" is a call that went
  // through and was refused by the scale.
  std::vector<std::string> Writes() const { return fake.CallsStartingWith("WritePLU"); }
};

// Pins the full call sequence, including the font set twice. PLU 7 is not weighed and takes the
// default prefix -1: "-1" replaces the first two of thirteen zeros. PLU 8 is weighed and gets "25"
// and eleven zeros. A used-by date of -1 makes no set_UsedByDate call, which is why the first
// record is one call shorter.
TEST_F(PluDataSectionTest, ExampleLinesMakeExactlyTheseCalls) {
  Config({"DoIt=Yes"});
  dir.Write("plufile.txt", "7;Bread;1.20;0;-1;\r\n8;Cheese;9.90;1;5;\r\n");
  Run();
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "ClearPLU() = 0",
                         "set_Font(7) = 0",
                         R"(set_PLUName("Bread") = 0)",
                         "set_Font(7) = 0",
                         R"(set_UnitPrice("1.20") = 0)",
                         "set_Weighed(false) = 0",
                         "set_LabelFormat1(17) = 0",
                         "set_BarcodeFormat(-1) = 0",
                         R"(set_EANData("-100000000000") = 0)",
                         "WritePLU(7) = 0 -> 0",
                         "ClearPLU() = 0",
                         "set_Font(7) = 0",
                         R"(set_PLUName("Cheese") = 0)",
                         "set_Font(7) = 0",
                         R"(set_UnitPrice("9.90") = 0)",
                         "set_Weighed(true) = 0",
                         R"(set_UsedByDate("5") = 0)",
                         "set_LabelFormat1(17) = 0",
                         "set_BarcodeFormat(5) = 0",
                         R"(set_EANData("2500000000000") = 0)",
                         "WritePLU(8) = 0 -> 0",
                     }));
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
  EXPECT_EQ(harness.err.str(), "");
  EXPECT_EQ(harness.flags.error_flag, 0);
  // The upload selects no line number, yet the name must land in the first name line.
  EXPECT_EQ(fake.scale().plus[7].name[0], u"Bread");
  EXPECT_EQ(fake.scale().plus[7].name_font[0], 7);
}

// The used-by date has to be an integer but is sent as typed: "005" stays "005". Prefix -7 fills
// two of the thirteen places; 2147483647 fills ten and leaves three zeros.
TEST_F(PluDataSectionTest, TimePrintAndConfiguredBarcodesAndUsedByText) {
  Config({"DoIt=Yes", "Time Print=1", "Label Format=F42", "Barcode Prefix=-7", "Barcode Type=0",
          "Barcode Weight Prefix=2147483647", "Barcode Weight Type=21"});
  dir.Write("plufile.txt", "8;Cheese;9.90;-3;005;\r\n9;Milk;0.99;0;-1;\r\n");
  Run();
  std::vector<std::string> expected_tail = {
      R"(set_UsedByDate("005") = 0)",  "set_LabelFormat1(58) = 0",
      R"(set_TimePrint1("0000") = 0)", R"(set_TimePrint2("000") = 0)",
      "set_BarcodeFormat(0) = 0",      R"(set_EANData("-700000000000") = 0)",
      "WritePLU(8) = 0 -> 0"};
  // An assertion that stops the test, because the slice below would run past the end of a shorter
  // list. A record with used-by date and time texts takes thirteen calls, and the last seven are
  // compared.
  ASSERT_GE(calls().size(), 13u);
  EXPECT_EQ(std::vector<std::string>(calls().begin() + 6, calls().begin() + 13), expected_tail);
  EXPECT_EQ(calls()[5], "set_Weighed(true) = 0");  // any value but 0 is weighed
  // PLU 9 is not weighed, so it shows the values of the two Weight keys.
  EXPECT_EQ(fake.scale().plus[9].barcode_format, 21);
  EXPECT_EQ(fake.scale().plus[9].ean_data, u"2147483647000");
  EXPECT_EQ(fake.scale().plus[9].time_print[1], u"000");
}

// Tries both sides of each limit: 21 passes and 22 does not, 12 is refused inside the range, and 0
// and -3 are taken.
TEST_F(PluDataSectionTest, BarcodeTypeRule) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  for (const Case& c :
       {Case{"Barcode Type", "12", false}, Case{"Barcode Type", "22", false},
        Case{"Barcode Type", "21", true}, Case{"Barcode Type", "0", true},
        Case{"Barcode Type", "-3", true}, Case{"Barcode Weight Type", "12", false},
        Case{"Barcode Weight Type", "22", false}, Case{"Barcode Weight Type", "-3", true}}) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    UploadFixture f;
    f.Config({"DoIt=Yes", std::string(c.key) + "=" + c.value});
    // One weighed and one unweighed PLU, so whichever key is under test has a record that uses it.
    f.dir.Write("plufile.txt", "1;A1;1.00;1;-1;\r\n2;A2;1.00;0;-1;\r\n");
    PluDataSection(f.context);
    if (c.accepted) {
      EXPECT_EQ(f.harness.out.str(), std::string(kStarted) + kEnd);
      EXPECT_EQ(f.fake.scale().plus.size(), 2u);
      // PLU 1 is weighed and takes Barcode Type; PLU 2 takes Barcode Weight Type.
      bool weighed_key = std::string(c.key) == "Barcode Type";
      EXPECT_EQ(f.fake.scale().plus[weighed_key ? 1 : 2].barcode_format, std::stoi(c.value));
    } else {
      EXPECT_EQ(f.harness.out.str(), std::string(kStarted) + "Incorrect barcode format\n");
      EXPECT_EQ(f.harness.flags.error_flag, 1);
      EXPECT_TRUE(f.harness.prompts.terminate_requested());
      // A bad type for one kind of PLU stops the upload for both kinds before the link sees a
      // single call.
      EXPECT_TRUE(f.calls().empty());
    }
  }
}

// The delimiter is the first character left after trimming: " , " gives a comma, "ab" gives 'a'
// and "||" gives '|'. A lone tab or a missing key falls back to the semicolon.
TEST_F(PluDataSectionTest, DelimiterAndFileNameKeys) {
  struct Case {
    const char* delimiter_line;
    const char* file;
  };
  for (const Case& c :
       {Case{nullptr, "1;Rye;2.50;0;-1;"}, Case{"Delimiter= , ", "1,Rye,2.50,0,-1,"},
        Case{"Delimiter=ab", "1aRyea2.50a0a-1a"}, Case{"Delimiter=\t", "1;Rye;2.50;0;-1;"},
        Case{"Delimiter=||", "1|Rye|2.50|0|-1|"}}) {
    SCOPED_TRACE(c.file);
    UploadFixture f;
    if (c.delimiter_line) {
      f.Config({"DoIt=Yes", "PluFile=data\\plu.txt", c.delimiter_line});
    } else {
      f.Config({"DoIt=Yes", "PluFile=data\\plu.txt"});
    }
    // The INI names the file with a backslash, and it must still be found in the subdirectory.
    f.dir.Write("data/plu.txt", std::string(c.file) + "\n");
    PluDataSection(f.context);
    EXPECT_EQ(f.fake.scale().plus[1].name[0], u"Rye");
    EXPECT_EQ(f.fake.scale().plus[1].unit_price, u"2.50");
    EXPECT_EQ(f.harness.err.str(), "");
  }
}

TEST_F(PluDataSectionTest, EndOfDataRules) {
  struct Case {
    std::string file;
    std::vector<std::string> writes;
  };
  // 199 characters: the whole record, then blanks after its last delimiter.
  std::string long_line = "5;Long;1.00;0;-1;";
  // 199 characters is the longest line read in one piece, so whatever a case appends directly
  // after it starts a new line.
  long_line.resize(199, ' ');
  // An empty line ends the data, but a last line without a line break still counts. In the sixth
  // case only the line break remains after 199 characters; it must not pass for an empty line, so
  // PLU 2 is still written.
  const std::vector<Case> cases = {
      {"1;A;1;0;-1;\r\n2;B;1;0;-1;\r\n\r\n3;C;1;0;-1;\r\n",
       {"WritePLU(1) = 0 -> 0", "WritePLU(2) = 0 -> 0"}},
      {"1;A;1;0;-1;\n2;B;1;0;-1;", {"WritePLU(1) = 0 -> 0", "WritePLU(2) = 0 -> 0"}},
      // A line of two characters ends the data.
      {"1;A;1;0;-1;\r\nab\r\n3;C;1;0;-1;\r\n", {"WritePLU(1) = 0 -> 0"}},
      // The rest of a long line is a line of its own: a record, or the end of the data.
      {long_line + "9;Rest;1;0;-1;\r\n2;B;1;0;-1;\r\n",
       {"WritePLU(5) = 0 -> 0", "WritePLU(9) = 0 -> 0", "WritePLU(2) = 0 -> 0"}},
      {long_line + "xy\r\n2;B;1;0;-1;\r\n", {"WritePLU(5) = 0 -> 0"}},
      {long_line + "\r\n2;B;1;0;-1;\r\n", {"WritePLU(5) = 0 -> 0", "WritePLU(2) = 0 -> 0"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    UploadFixture f;
    f.Config({"DoIt=Yes"});
    f.dir.Write("plufile.txt", c.file);
    PluDataSection(f.context);
    EXPECT_EQ(f.fake.CallsStartingWith("WritePLU"), c.writes);
    EXPECT_EQ(f.harness.out.str(), std::string(kStarted) + kEnd);
    // Data that ends early, or an empty file, is no error.
    EXPECT_EQ(f.harness.flags.error_flag, 0);
  }
}

TEST_F(PluDataSectionTest, FailedWriteSetsMinusOneAndTheUploadGoesOn) {
  Config({"DoIt=Yes", "Errors=Stop"});
  dir.Write("plufile.txt", "7;A;1;0;-1;\r\n8;B;1;0;-1;\r\nbad;C;1;0;-1;\r\n9;D;1;0;-1;\r\n");
  // A value returned here becomes the result of that call; nullopt lets the fake scale carry it
  // out.
  fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
    if (op == "WritePLU" && n == 8) return -4;
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(Writes(), (std::vector<std::string>{"WritePLU(7) = 0 -> 0", "WritePLU(8) = 0 -> -4",
                                                "WritePLU(9) = 0 -> 0"}));
  // The skipped line after it does not hide the failed write.
  EXPECT_EQ(harness.flags.error_flag, -1);
  // Errors=Stop sets this flag, but the section itself does not break off: PLU 9 was still written
  // after the failure.
  EXPECT_TRUE(harness.flags.stop_on_error);
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + kEnd);
  EXPECT_TRUE(harness.prompts.messages.empty());
  // The PLU that is missing from the scale is named.
  EXPECT_EQ(harness.err.str(),
            "plufile.txt line 2: writing PLU 8 into the scale failed (status 0x00000000, result "
            "-4: number outside the scale's table)\n"
            "plufile.txt line 3: field 1 (PLU number) is not a 32-bit integer: \"bad\"; line "
            "skipped\n");
}

// Through a link with a pipeline the scale and the operator see what they see without one: the
// same records, the same lines on standard error in line order, the same ErrorFlag, the same
// WritePLU lines in the trace.
TEST(PluDataSectionPipeline, WritesInFlightChangeNothingThatIsSeen) {
  // Holds copies of what is compared, since the fixture they come from is gone once the lambda
  // returns. Of the calls, only the WritePLU lines are included.
  struct Outcome {
    std::vector<std::string> writes;
    std::string err;
    std::string out;
    int32_t error_flag;
    std::map<int32_t, PluRecord> plus;
  };
  auto upload = [](int32_t window) {
    UploadFixture f;
    f.Config({"DoIt=Yes"});
    f.dir.Write("plufile.txt",
                "7;A;1;0;-1;\r\n8;B;1;0;-1;\r\nbad;C;1;0;-1;\r\n9;D;1;0;-1;\r\n10;E;1;1;5;\r\n"
                "11;F;1;0;-1;\r\n12;G;1;0;-1;\r\n13;H;1;0;-1;\r\n");
    f.fake.scale().pipeline_window = window;
    // PLU 8 is refused; at PLU 11 the connection breaks, and every write after it fails.
    f.fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
      // Two kinds of failure: a refusal that concerns PLU 8 alone, and a broken connection that
      // also fails the writes after PLU 11.
      if (op == "WritePLU" && n == 8) return -4;
      if (op == "WritePLU" && n == 11) return kResultConnectionLost;
      return std::nullopt;
    };
    PluDataSection(f.context);
    return Outcome{f.fake.CallsStartingWith("WritePLU"), f.harness.err.str(), f.harness.out.str(),
                   f.harness.flags.error_flag, f.fake.scale().plus};
  };
  // Window 0 means no pipeline; this run is the standard for the others.
  const Outcome one_at_a_time = upload(0);
  EXPECT_EQ(one_at_a_time.error_flag, -1);
  // Eight lines less the one with the bad number. PLUs 12 and 13 are still tried after the
  // connection is lost.
  EXPECT_EQ(one_at_a_time.writes.size(), 7u);
  // Windows of 2 and 3 fill up during the seven writes, while 64 has room for all of them at once.
  for (int32_t window : {2, 3, 64}) {
    SCOPED_TRACE(window);
    const Outcome pipelined = upload(window);
    EXPECT_EQ(pipelined.writes, one_at_a_time.writes);
    EXPECT_EQ(pipelined.err, one_at_a_time.err);
    EXPECT_EQ(pipelined.out, one_at_a_time.out);
    EXPECT_EQ(pipelined.error_flag, one_at_a_time.error_flag);
    EXPECT_EQ(pipelined.plus, one_at_a_time.plus);
  }
}

// Whatever is in flight, every message of a line comes after those of the lines before it: a
// refused write at line 120 is named before the long line 121, and a refused last write before
// the line that ends the data.
TEST(PluDataSectionPipeline, MessagesKeepLineOrderAtAnyWindow) {
  std::string file;
  for (int plu = 1; plu <= 120; ++plu) file += std::to_string(plu) + ";P;1;0;-1;\r\n";
  file += "121;" + std::string(200, 'n') + ";1;0;-1;\r\n";  // its rest is a line of its own
  file += "122;P;1;0;-1;\r\n\r\n123;P;1;0;-1;\r\n";
  const std::string refused =
      " into the scale failed (status 0x00000000, result -1: refused by the scale)\n";
  const std::string expected =
      "plufile.txt line 120: writing PLU 120" + refused +
      "plufile.txt line 121 is longer than 199 characters; the rest is read as a line of its own\n"
      "plufile.txt line 121: field 4 (weighed flag) is not a 32-bit integer: \"\"; line skipped\n"
      "plufile.txt line 121: field 1 (PLU number) is not a 32-bit integer: \"nnnnn\"; line "
      "skipped\n"
      "plufile.txt line 122: writing PLU 122" +
      refused + "plufile.txt line 123 ends the data; 1 further line is not loaded\n";
  // 64 is smaller than the 120 writes before the long line and 1024 is larger, so writes are
  // waiting there with and without the window having filled.
  for (int32_t window : {0, 2, 64, 1024}) {
    SCOPED_TRACE(window);
    UploadFixture f;
    f.Config({"DoIt=Yes"});
    f.dir.Write("plufile.txt", file);
    f.fake.scale().pipeline_window = window;
    f.fake.scale().fault = [](std::string_view op, int32_t n) -> std::optional<int32_t> {
      if (op == "WritePLU" && (n == 120 || n == 122)) return -1;
      return std::nullopt;
    };
    PluDataSection(f.context);
    EXPECT_EQ(f.harness.err.str(), expected);
    // 121 records are sent, 1 to 120 and 122, and two of them are refused.
    EXPECT_EQ(f.context.result.upload.written, 119);
  }
}

// Fields 1, 4 and 5 are converted in that order, and the first that fails ends the line, so there
// is one message per bad field.
TEST_F(PluDataSectionTest, LineWithABadIntegerIsNamedAndSkipped) {
  struct Case {
    std::string line;
    std::string message;
    std::string then = "";  // a line that follows: the last delimiter missing
  };
  // 2147483648 is one above the largest 32-bit integer. "5 " fails on its trailing blank. In the
  // last case "-1" has no delimiter after it, so field 5 counts as empty and a second message
  // gives the reason.
  const std::vector<Case> cases = {
      {"x7;A;1;0;-1;", R"(field 1 (PLU number) is not a 32-bit integer: "x7")"},
      {";A;1;0;-1;", R"(field 1 (PLU number) is not a 32-bit integer: "")"},
      {"2147483648;A;1;0;-1;", R"(field 1 (PLU number) is not a 32-bit integer: "2147483648")"},
      {"7;A;1;;-1;", R"(field 4 (weighed flag) is not a 32-bit integer: "")"},
      {"7;Сыр;1;да;-1;", R"(field 4 (weighed flag) is not a 32-bit integer: "да")"},
      {"7;A;1;0;5 ;", R"(field 5 (used-by date) is not a 32-bit integer: "5 ")"},
      {"7;A;1;0;-1", R"(field 5 (used-by date) is not a 32-bit integer: "")",
       "plufile.txt line 2: the line ends in \"-1\" without the delimiter \";\" after it: every "
       "field ends with one, the last one too\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    UploadFixture f;
    f.Config({"DoIt=Yes"});
    f.dir.Write("plufile.txt", "1;A;1;0;-1;\r\n" + Utf8ToCp1251(c.line) + "\r\n3;C;1;0;-1;\r\n");
    PluDataSection(f.context);
    EXPECT_EQ(f.fake.CallsStartingWith("WritePLU"),
              (std::vector<std::string>{"WritePLU(1) = 0 -> 0", "WritePLU(3) = 0 -> 0"}));
    EXPECT_EQ(f.harness.err.str(),
              "plufile.txt line 2: " + c.message + "; line skipped\n" + c.then);
    // 1 marks a skipped line; -1 is kept for failed writes.
    EXPECT_EQ(f.harness.flags.error_flag, 1);
    EXPECT_EQ(f.harness.out.str(), std::string(kStarted) + kEnd);
  }
}

// The name is code page 1251 in the file and has to arrive as UTF-16, with its inner blank intact.
TEST_F(PluDataSectionTest, CyrillicTextReachesTheLinkAsUnicode) {
  Config({"DoIt=Yes"});
  dir.Write("plufile.txt", Utf8ToCp1251("1;Хлеб ржаной;45.50;0;-1;\r\n"));
  Run();
  EXPECT_EQ(fake.scale().plus[1].name[0], u"Хлеб ржаной");
}

// The first half writes no data file at all. The message then goes to standard output, and no end
// line follows.
TEST_F(PluDataSectionTest, MissingOrUnreadableFile) {
  Config({"DoIt=Yes"});
  Run();
  EXPECT_EQ(harness.out.str(), std::string(kStarted) + "PLU file is absent\n");
  EXPECT_EQ(harness.flags.error_flag, 1);

  // Something other than a file at the path (a socket, a FIFO, a device) is never opened.
  FakeFileSystem files;
  RecordingFake scale;
  // The second half needs a file system that can hold something other than a regular file, so it
  // builds its own harness on the fake one.
  SectionHarness over_fake(scale.link(), "/work", files);
  files.AddFile("/work/VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\n");
  files.AddOther("/work/plufile.txt");
  PluDataSection(over_fake.context);
  // Unlike an absent file, this one is reported on standard error with its path, and standard
  // output stays at the start lines.
  EXPECT_EQ(over_fake.out.str(), kStarted);
  EXPECT_EQ(over_fake.err.str(), "Could not open file.\n" +
                                     PathText(JoinWorkPath("/work", "plufile.txt")) +
                                     ": not a regular file\n");
  EXPECT_EQ(over_fake.flags.error_flag, 1);
  EXPECT_TRUE(scale.calls.empty());
}

}  // namespace
}  // namespace velk
