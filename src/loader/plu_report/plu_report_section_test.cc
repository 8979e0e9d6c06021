#include "loader/plu_report/plu_report_section.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/dated_copies.h"
#include "platform/paths.h"
#include "scalelink/result_codes.h"
#include "testing/loader/section_harness.h"
#include "testing/platform/fake_file_system.h"
#include "testing/scalelink/fake_scale.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

using Calls = std::vector<std::string>;

// Standard output of a section that is switched on. A failed run shows these two lines without
// kEnd, so a test that expects kRunning alone also checks that no end line was written.
constexpr char kRunning[] = "PluReport section has started...\nPluReport section is executing...\n";
constexpr char kEnd[] = "PluReport section end\n";
constexpr char kReadAgain[] = "Reading scale error. Let us read again!\n";
constexpr char kFatal[] = "Read data from Scale error. Fatal2.\n";

// 22 December 2026, 07:44:34 UTC, plus `days` days.
std::chrono::system_clock::time_point At(int days) {
  using namespace std::chrono;
  // The sum has a resolution of seconds and converts to the clock's finer time_point without a
  // cast. The time of day reappears as 074434Z in the names of the dated copies.
  return sys_days(year(2026) / December / 22) + hours(7) + minutes(44) + seconds(34) +
         std::chrono::days(days);
}

// The line of a PLU seeded by Seed() with the delimiter ';'.
std::string SeededLine(int32_t plu) {
  std::string p = std::to_string(plu);
  // Every field is followed by the delimiter, the last one too. With kTotalsRows at 5 that makes
  // 29 delimiters: the number, EAN, MG, 25 values and the date.
  std::string line = p + ";EAN" + p + ";MG" + p + ";";
  for (int i = 0; i < kTotalsRows; ++i) {
    // The index is not padded: for PLU 7, value (0, 4) is "7.4" and value (4, 4) is "7.44".
    for (int j = 0; j < kTotalsRows; ++j) line += p + "." + std::to_string(i * 10 + j) + ";";
  }
  return line + "D" + p + ";\r\n";
}

// A working directory, a recording fake and a section context over them.
struct ReportScene {
  // The lambda below captures `this`, so a scene must stay where it was built; a copy would go on
  // writing its pauses into the trace of the first one.
  explicit ReportScene(FileSystem& files = Disk()) : harness{fake.link(), dir, files} {
    // The pause goes into the trace, so that tests see where it falls among the calls.
    harness.context.sleep = [this](int ms) {
      fake.calls.push_back("sleep(" + std::to_string(ms) + ")");
    };
  }

  // [Reports] switched on, with further key lines.
  void Config(std::string_view keys = "") {
    // The switch is spelled "Yes" exactly; SwitchedOffLeavesTheReportAlone shows that "yes" does
    // not turn the section on.
    dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\n" + std::string(keys));
  }

  // Totals for `plu` whose value (i, j) is "plu.ij"; every value says more PLUs follow.
  TotalsRecord& Seed(int32_t plu) {
    std::u16string p = Cp1251ToUtf16(std::to_string(plu));
    // The reference points at the record inside the fake, so a test can go on changing the
    // returned record until it runs the section.
    TotalsRecord& record = fake.scale().totals[plu];
    record.plu = plu;
    record.ean = u"EAN" + p;
    record.mg = u"MG" + p;
    record.date = u"D" + p;
    for (int i = 0; i < kTotalsRows; ++i) {
      for (int j = 0; j < kTotalsRows; ++j) {
        record.values[i][j] = p + u"." + Cp1251ToUtf16(std::to_string(i * 10 + j));
        // The status is what reading the value returns: 1 means more PLUs follow, 0 at (4, 4)
        // marks the last PLU, and a negative one is a failed read.
        record.status[i][j] = 1;
      }
    }
    return record;
  }

  // Answers `answer` to ReadNextPLUTotal(after, ...) the first `times` times.
  void FailNext(int32_t after, int32_t answer, int times) {
    // The hook is asked about each call to the scale; nullopt lets the fake answer by itself.
    // `left` lives inside the lambda, hence `mutable`, and setting a new hook replaces the earlier
    // one.
    fake.scale().fault = [=, left = times](std::string_view op,
                                           int32_t number) mutable -> std::optional<int32_t> {
      if (op != "ReadNextPLUTotal" || number != after || left == 0) return std::nullopt;
      --left;
      return answer;
    };
  }

  void RunSection() { PluReportSection(harness.context); }
  std::string Report() const { return dir.Read("plureport.txt"); }
  std::string Err() const { return harness.err.str(); }
  std::string Out() const { return harness.out.str(); }
  int32_t ErrorFlag() const { return harness.flags.error_flag; }
  // The calls besides reading the totals: connections and commands.
  Calls OtherCalls() const {
    Calls other;
    for (const std::string& call : fake.calls) {
      // Filters by prefix, so the pauses recorded as "sleep(...)" stay in the result along with
      // connections and commands.
      if (!call.starts_with("ReadNextPLUTotal") && !call.starts_with("get_PLUTotal")) {
        other.push_back(call);
      }
    }
    return other;
  }

  // The order of these members matters: the harness is constructed from the fake's link and the
  // folder, so both must exist before it and outlive it.
  TempDir dir;
  RecordingFake fake;
  SectionHarness harness;
};

class PluReportSectionTest : public ::testing::Test, public ReportScene {};

TEST_F(PluReportSectionTest, WritesEveryPluThenClearsTheTotalsOnAFreshConnection) {
  Config();
  dir.Write("plureport.txt", "an older report that is longer than the new one\r\n");
  Seed(3);
  TotalsRecord& seven = Seed(7);
  // The text contains the delimiter itself: it goes into the line unquoted, and the Cyrillic
  // letters are expected in code page 1251, one byte each.
  seven.mg = Utf8ToUtf16("Молочные;сыры");
  seven.values[4][4] = u"";
  RunSection();

  std::string seven_line = SeededLine(7);
  seven_line.replace(seven_line.find("MG7"), 3, Utf8ToCp1251("Молочные;сыры"));
  // An empty value keeps its delimiter, so the later fields do not shift to the left.
  seven_line.replace(seven_line.find("7.44"), 4, "");
  EXPECT_EQ(Report(), SeededLine(3) + seven_line);
  // Each request carries the PLU received last, starting from 0; the answer -3 means that there
  // are no more totals.
  EXPECT_EQ(fake.CallsStartingWith("ReadNextPLUTotal"),
            (Calls{"ReadNextPLUTotal(0, true) = 0 -> 3", "ReadNextPLUTotal(3, true) = 0 -> 7",
                   "ReadNextPLUTotal(7, true) = 0 -> -3"}));
  // After "no more" the link is closed and opened again before command 38, and once more after it,
  // with a pause of one second between the command and the second reconnect.
  EXPECT_EQ(OtherCalls(),
            (Calls{"set_Connected(false) = 0", "set_Connected(true) = 0", "RunCommand(38) = 0 -> 0",
                   "sleep(1000)", "set_Connected(false) = 0", "set_Connected(true) = 0"}));
  EXPECT_TRUE(fake.scale().totals.empty());
  EXPECT_EQ(Out(), std::string(kRunning) + kEnd);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(ErrorFlag(), 0);
}

TEST_F(PluReportSectionTest, ReadsTheFieldsInLineOrder) {
  Config();
  // A 0 at (4, 4) makes PLU 1 the last one, so the trace holds a single ReadNextPLUTotal and no
  // reconnect.
  Seed(1).status[4][4] = 0;
  RunSection();
  Calls expected = {"ReadNextPLUTotal(0, true) = 0 -> 1", R"(get_PLUTotalEAN() = 0 -> "EAN1")",
                    R"(get_PLUTotalMG() = 0 -> "MG1")"};
  for (int i = 0; i < kTotalsRows; ++i) {
    for (int j = 0; j < kTotalsRows; ++j) {
      std::string ij = std::to_string(i) + ", " + std::to_string(j);
      std::string status = i == 4 && j == 4 ? "0" : "1";
      expected.push_back("get_PLUTotalValue(" + ij + ") = " + status + " -> \"1." +
                         std::to_string(i * 10 + j) + "\"");
    }
  }
  // The date is still read after the value that announced the last PLU; ending the download right
  // at (4, 4) would lose the last field of the line.
  expected.push_back(R"(get_PLUTotalDate() = 0 -> "D1")");
  expected.push_back("RunCommand(38) = 0 -> 0");
  // Compares the whole trace, so an added, missing or swapped call fails here even if the report
  // comes out the same.
  EXPECT_EQ(fake.calls, expected);
}

TEST_F(PluReportSectionTest, NoTotalsGiveAnEmptyReportAndCommand38) {
  Config();
  RunSection();
  // The first answer is already -3, yet a report of zero bytes must exist: it replaces the one of
  // an earlier run, and command 38 follows as usual.
  EXPECT_TRUE(FileExists(Disk(), dir.File("plureport.txt")));
  EXPECT_EQ(Report(), "");
  EXPECT_EQ(fake.calls, (Calls{"ReadNextPLUTotal(0, true) = 0 -> -3", "set_Connected(false) = 0",
                               "set_Connected(true) = 0", "RunCommand(38) = 0 -> 0", "sleep(1000)",
                               "set_Connected(false) = 0", "set_Connected(true) = 0"}));
  EXPECT_EQ(Out(), std::string(kRunning) + kEnd);
  EXPECT_EQ(ErrorFlag(), 0);
}

TEST_F(PluReportSectionTest, LastPluEndsWithCommand38OnTheOpenConnection) {
  Config();
  Seed(2);
  Seed(4).status[4][4] = 0;
  Seed(9);  // never asked for: PLU 4 said it was the last
  RunSection();
  EXPECT_EQ(Report(), SeededLine(2) + SeededLine(4));
  // No reconnect and no pause on this path, unlike the one that ends with the answer -3.
  EXPECT_EQ(OtherCalls(), (Calls{"RunCommand(38) = 0 -> 0"}));
  EXPECT_EQ(Out(), std::string(kRunning) + kEnd);
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_TRUE(harness.context.result.totals.command_38_sent);
  EXPECT_EQ(harness.context.result.totals.plus_downloaded, 2);
}

// A scale cannot add report lines of its own: every PLU stays one line.
TEST_F(PluReportSectionTest, LineBreaksInsideAValueBecomeBlanks) {
  Config();
  TotalsRecord& record = Seed(1);
  // CR and LF become one blank each, so this pair leaves two. The delimiter inside the value is
  // kept: a value can add a field to its line, but not a line to the report.
  record.ean = u"25\r\n99;Forged";
  record.values[0][0] = u"\n";
  record.date = u"21.12\r";
  record.status[4][4] = 0;
  RunSection();
  std::string line = SeededLine(1);
  line.replace(line.find("EAN1"), 4, "25  99;Forged");
  line.replace(line.find("1.0;"), 3, " ");
  line.replace(line.find("D1"), 2, "21.12 ");
  EXPECT_EQ(Report(), line);
}

TEST_F(PluReportSectionTest, ReadErrorIsAskedAgainWithTheSameStart) {
  Config();
  Seed(1);
  Seed(2);
  // One -2 for the request after PLU 1. The repeated request must start from 1 again, or a PLU
  // would be skipped; an error that a retry cures leaves the error flag at 0.
  FailNext(1, -2, 1);
  RunSection();
  EXPECT_EQ(Report(), SeededLine(1) + SeededLine(2));
  EXPECT_EQ(fake.CallsStartingWith("ReadNextPLUTotal"),
            (Calls{"ReadNextPLUTotal(0, true) = 0 -> 1", "ReadNextPLUTotal(1, true) = 0 -> -2",
                   "ReadNextPLUTotal(1, true) = 0 -> 2", "ReadNextPLUTotal(2, true) = 0 -> -3"}));
  EXPECT_EQ(Err(), kReadAgain);
  EXPECT_EQ(Out(), std::string(kRunning) + kEnd);
  EXPECT_EQ(ErrorFlag(), 0);
}

// Each case ends the download with the lines complete so far kept and the totals left in the
// scale: no command 38, no end line.
TEST_F(PluReportSectionTest, ScaleFailuresKeepTheCompleteLinesAndTheTotals) {
  struct Case {
    std::string name;
    int read_errors;        // -2 answers to the request after PLU 2
    int32_t bad_value_plu;  // a PLU whose value (2, 3) cannot be read, or 0
    // Answered after PLU 2 instead of the next PLU: a repeat, a link failure, no PLU number.
    std::optional<int32_t> answer_after_2;
    std::string cause;  // the line after Fatal2
  };
  std::string retries;
  // The tenth read error in a row gives up instead of asking again, so ten errors print this line
  // nine times. Nine errors print it nine times as well, and the tenth request then succeeds.
  for (int i = 0; i < 9; ++i) retries += kReadAgain;
  // The status -1 set in the loop below is printed as an unsigned 32-bit number, hence 0xFFFFFFFF.
  const std::string unreadable = "reading value (2, 3) of PLU 3 failed (status 0xFFFFFFFF)";
  const Case cases[] = {
      {"value unreadable at the third PLU", 0, 3, {}, unreadable},
      {"ten read errors in a row",
       10,
       0,
       {},
       "the scale answered a read error 10 times in a row for the PLU after 2"},
      {"nine read errors then an unreadable value", 9, 3, {}, unreadable},
      {"a PLU handed out twice", 0, 0, 2, "the scale handed out PLU 2 a second time"},
      {"an earlier PLU", 0, 0, 1,
       "the scale handed out PLU 1 after PLU 2, not above it: again, or out of order"},
      {"the link breaks after PLU 2", 0, 0, kResultConnectionLost,
       "asking for the PLU after 2 failed (status 0x80040212, result -102: connection lost)"},
      {"a negative number that is no answer", 0, 0, -5,
       "the scale answered -5 for the PLU after 2, which is no PLU number"},
      {"PLU 0", 0, 0, 0, "the scale answered 0 for the PLU after 2, which is no PLU number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportScene s;
    s.Config();
    for (int32_t plu : {1, 2, 3}) s.Seed(plu);
    if (c.bad_value_plu != 0) s.Seed(c.bad_value_plu).status[2][3] = -1;
    s.fake.scale().fault = [&c, left = c.read_errors](
                               std::string_view op,
                               int32_t number) mutable -> std::optional<int32_t> {
      // Only the request after PLU 2 is disturbed, so PLUs 1 and 2 always arrive complete and the
      // expected report is the same for all cases.
      if (op != "ReadNextPLUTotal" || number != 2) return std::nullopt;
      if (c.answer_after_2) return c.answer_after_2;
      if (left == 0) return std::nullopt;
      --left;
      return -2;
    };
    s.RunSection();
    // In the cases with an unreadable value PLU 3 was already partly read; nothing of its line may
    // reach the report.
    EXPECT_EQ(s.Report(), SeededLine(1) + SeededLine(2));
    EXPECT_EQ(s.Err(), (c.read_errors >= 9 ? retries : "") + kFatal + "PluReport: " + c.cause +
                           "; the scale keeps its totals.\n");
    EXPECT_EQ(s.Out(), kRunning);
    EXPECT_EQ(s.ErrorFlag(), 1);
    // An empty list also shows that repeated reads follow each other without a pause or a
    // reconnect.
    EXPECT_EQ(s.OtherCalls(), Calls{});
    EXPECT_EQ(s.fake.scale().totals.size(), 3u);
  }
}

// Both ends examine command 38: the scale that did not take it still holds the totals, and a
// section that ended normally would have them counted twice after the next run.
// A scale that hands out a new PLU for ever.
class EndlessTotalsScale : public FakeScale {
 public:
  HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL, int32_t* next) override {
    TotalsRecord record;
    // The numbers keep rising, so the check for repeated PLUs never stops this download; only the
    // limit on the count does.
    record.plu = after_plu + 1;
    // Includes (4, 4), so no PLU claims to be the last.
    for (auto& row : record.status) row.fill(1);
    LoadTotals(record);
    *next = record.plu;
    return kSOk;
  }
};

TEST_F(PluReportSectionTest, DownloadEndsAtACountNoScaleHolds) {
  // Used without the recording fake: at 29 calls per PLU the trace would grow to some 29 million
  // strings.
  EndlessTotalsScale scale;
  TempDir folder;
  folder.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\n");
  SectionHarness endless(scale, folder);
  PluReportSection(endless.context);
  EXPECT_EQ(endless.err.str(), std::string(kFatal) +
                                   "PluReport: the scale handed out the totals of more than "
                                   "1000000 PLUs, more than any scale holds; the scale keeps its "
                                   "totals.\n");
  EXPECT_EQ(endless.flags.error_flag, 1);
  // PLU 1000000 is still accepted and counted; the one after it ends the download.
  EXPECT_EQ(endless.context.result.totals.plus_downloaded, 1'000'000);
  EXPECT_FALSE(endless.context.result.totals.command_38_sent);
}

TEST_F(PluReportSectionTest, Command38ThatFailsFailsTheSectionAtBothEnds) {
  struct Case {
    std::string name;
    bool last_plu_ends;  // the (4, 4) status ends the download; otherwise the scale's -3 does
    int32_t answer;
    Calls calls;
    std::string err;
  };
  const std::string refused =
      "Command 38 failed (status 0x00000000, result -1: refused by the scale); the scale "
      "keeps its totals.\n";
  const std::string lost =
      "Command 38 failed (status 0x80040212, result -102: connection lost); "
      "the scale may still hold its totals.\n";
  const Calls reconnect = {"set_Connected(false) = 0", "set_Connected(true) = 0"};
  const Case cases[] = {
      {"refused after the scale's last answer",
       false,
       -1,
       {reconnect[0], reconnect[1], "RunCommand(38) = 0 -> -1"},
       refused},
      {"refused after the last PLU", true, -1, {"RunCommand(38) = 0 -> -1"}, refused},
      {"link lost after the scale's last answer",
       false,
       kResultConnectionLost,
       {reconnect[0], reconnect[1], "RunCommand(38) = -2147220974 -> -102"},
       lost},
      {"link lost after the last PLU",
       true,
       kResultConnectionLost,
       {"RunCommand(38) = -2147220974 -> -102"},
       lost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportScene s;
    s.Config();
    if (c.last_plu_ends) {
      s.Seed(5).status[4][4] = 0;
    } else {
      s.Seed(5);
    }
    s.fake.scale().fault = [&c](std::string_view op, int32_t) -> std::optional<int32_t> {
      if (op == "RunCommand") return c.answer;
      return std::nullopt;
    };
    s.RunSection();
    EXPECT_EQ(s.Report(), SeededLine(5));
    EXPECT_EQ(s.OtherCalls(), c.calls);
    EXPECT_EQ(s.Out(), kRunning);
    EXPECT_EQ(s.Err(), c.err);
    EXPECT_EQ(s.ErrorFlag(), 1);
    EXPECT_EQ(s.fake.scale().totals.size(), 1u);
    EXPECT_EQ(s.harness.context.result.totals.command_38_sent, c.answer == -1)
        << "a link that failed sent nothing the scale answered";
    // The copy says that its totals were not cleared: the next run's copy holds them again.
    const std::string& copy = s.harness.context.result.totals.report_copy;
    EXPECT_TRUE(std::filesystem::path(copy).filename().string().starts_with("uncleared-")) << copy;
    EXPECT_EQ(ReadFileBytes(copy), SeededLine(5));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.File("archive")), {}), 1);
  }
}

TEST_F(PluReportSectionTest, DelimiterIsTheFirstCharacterOfTheTrimmedValue) {
  struct Case {
    std::string keys;
    std::string report_name;
    char delimiter;
  };
  // Blanks and tabs are trimmed first: "|x" gives '|', and a value of nothing but blanks falls
  // back to ';'. The backslash in ReportFile separates folders.
  const Case cases[] = {
      {"Delimiter=  |x  \r\n", "plureport.txt", '|'},
      {"Delimiter=\t \r\n", "plureport.txt", ';'},
      {"Delimiter=,\r\nReportFile=out\\totals.csv\r\n", "out/totals.csv", ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ReportScene s;
    s.Config(c.keys);
    // Creates the folder "out", since the section is not expected to make the folder of its
    // report; the next-but-one test shows a missing one as an error.
    s.dir.Write("out/placeholder", "");
    s.fake.scale().totals[1].status[4][4] = 0;  // every text empty
    s.RunSection();
    // The number and 28 empty texts, each followed by the delimiter, give 29 delimiters.
    EXPECT_EQ(s.dir.Read(c.report_name), "1" + std::string(29, c.delimiter) + "\r\n");
  }
}

TEST_F(PluReportSectionTest, SwitchedOffLeavesTheReportAlone) {
  dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=yes\r\n");
  dir.Write("plureport.txt", "yesterday");
  Seed(1);
  RunSection();
  EXPECT_EQ(Report(), "yesterday");
  EXPECT_EQ(fake.calls, Calls{});
  // The start line is printed even when the section is switched off; the "executing" line and the
  // end line are not.
  EXPECT_EQ(Out(), "PluReport section has started...\n");
}

TEST_F(PluReportSectionTest, ReportThatCannotBeOpenedFailsBeforeTheScaleIsAsked) {
  Config("ReportFile=missing\\plureport.txt\r\n");
  Seed(1);
  RunSection();
  EXPECT_EQ(Err(), "Could not open file.\n" + dir.File("missing/plureport.txt") +
                       ": No such file or directory\n");
  EXPECT_EQ(Out(), kRunning);
  EXPECT_EQ(ErrorFlag(), 1);
  // The report is opened before the first request, so a wrong path costs no traffic and leaves the
  // totals untouched.
  EXPECT_EQ(fake.calls, Calls{});

  // A FIFO or a device at the report's path is never opened, and the totals stay.
  FakeFileSystem files;
  ReportScene s(files);
  // The section reads its settings through `files`, so the ini file has to be put there rather
  // than written with Config().
  files.AddFile(s.dir.File("VelkCons.ini"), "[Reports]\r\nDoIt=Yes\r\n");
  files.AddOther(s.dir.File("plureport.txt"));
  s.Seed(1);
  s.RunSection();
  EXPECT_EQ(s.Err(),
            "Could not open file.\n" + s.dir.File("plureport.txt") + ": not a regular file\n");
  EXPECT_EQ(s.ErrorFlag(), 1);
  EXPECT_EQ(s.fake.calls, Calls{});
}

// A report that cannot be put on disk must not let the scale clear its totals, whichever step of
// the durable write fails; until the new report is in place the previous one stays whole.
TEST_F(PluReportSectionTest, ReportThatCannotBeWrittenKeepsTheTotalsInTheScale) {
  struct Case {
    std::string name;
    FileOp op;
    std::errc error;
    bool last_plu_ends;
    size_t requests;  // ReadNextPLUTotal calls: the download stops at the first failed write
    std::string reason;
  };
  // Five PLUs are seeded. A failed write shows at the first line, after 1 request; sync, close and
  // rename come after the download, which takes 5 requests when PLU 5 says it is the last and 6
  // when the scale has to answer -3.
  const Case cases[] = {
      {"full disk, no more totals", FileOp::kWrite, std::errc::no_space_on_device, false, 1,
       "write: No space left on device"},
      {"short write, last PLU", FileOp::kShortWrite, std::errc::no_space_on_device, true, 1,
       "write: No space left on device"},
      {"sync fails, no more totals", FileOp::kSync, std::errc::io_error, false, 6,
       "sync: Input/output error"},
      {"sync fails, last PLU", FileOp::kSync, std::errc::io_error, true, 5,
       "sync: Input/output error"},
      {"close fails", FileOp::kClose, std::errc::io_error, false, 6, "close: Input/output error"},
      {"rename fails", FileOp::kRename, std::errc::io_error, true, 5, "rename: Input/output error"},
      // The new report is in place, but may not survive a power cut.
      {"folder sync fails", FileOp::kFolderSync, std::errc::io_error, false, 6,
       "sync of the folder: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    ReportScene s(files);
    const std::string report = s.dir.File("plureport.txt");
    files.AddFile(s.dir.File("VelkCons.ini"), "[Reports]\r\nDoIt=Yes\r\n");
    files.AddFile(report, "yesterday's report\r\n");
    // The folder sync concerns the directory, so its failure is registered for that path; the
    // other failures belong to the report.
    files.Fail(c.op == FileOp::kFolderSync ? s.dir.path() : report, c.op, c.error);
    for (int32_t plu = 1; plu <= 5; ++plu) s.Seed(plu);
    if (c.last_plu_ends) s.fake.scale().totals[5].status[4][4] = 0;
    s.RunSection();
    EXPECT_EQ(s.Err(), "Could not write the report file " + report + " (" + c.reason +
                           "); the scale keeps its totals.\n");
    EXPECT_EQ(s.Out(), kRunning);
    EXPECT_EQ(s.ErrorFlag(), 1);
    EXPECT_EQ(s.fake.CallsStartingWith("RunCommand"), Calls{});
    EXPECT_EQ(s.fake.CallsStartingWith("ReadNextPLUTotal").size(), c.requests);
    EXPECT_EQ(s.fake.scale().totals.size(), 5u);
    if (c.op != FileOp::kFolderSync) {
      EXPECT_EQ(files.Contents(report), "yesterday's report\r\n");
    }
    // The list is exact: a temporary file left behind, or a dated copy of a report that failed,
    // would show up as a third entry.
    EXPECT_EQ(files.Files(),
              (std::vector<std::filesystem::path>{s.dir.File("VelkCons.ini"), report}));
  }
}

// The next run replaces the report: each one is also kept as a dated copy, on disk before the
// scale clears its totals.
TEST_F(PluReportSectionTest, EveryReportIsKeptAsADatedCopyBeforeCommand38) {
  Config();
  Seed(3);
  harness.context.now = [] { return At(0); };
  const std::string copy = dir.File("archive/plureport-2026-12-22T074434Z.txt");
  const std::string uncleared = dir.File("archive/uncleared-plureport-2026-12-22T074434Z.txt");
  std::string copy_at_command;
  fake.scale().fault = [&](std::string_view op, int32_t) -> std::optional<int32_t> {
    if (op == "RunCommand") copy_at_command = ReadFileBytes(uncleared);
    return std::nullopt;
  };
  RunSection();
  EXPECT_EQ(copy_at_command, SeededLine(3)) << "a run killed here leaves the copy marked";
  EXPECT_EQ(harness.context.result.totals.report_copy, copy);
  EXPECT_FALSE(std::filesystem::exists(uncleared));
  EXPECT_EQ(Err(), "");

  // The next day nothing was sold: the empty report replaces the report, not its copy.
  harness.context.now = [] { return At(1); };
  RunSection();
  EXPECT_EQ(Report(), "");
  EXPECT_EQ(ReadFileBytes(copy), SeededLine(3));
  EXPECT_EQ(ReadFileBytes(dir.File("archive/plureport-2026-12-23T074434Z.txt")), "");
  EXPECT_EQ(fake.CallsStartingWith("RunCommand").size(), 2u);
}

TEST_F(PluReportSectionTest, ArchiveKeysNameTheFolderAndTheBound) {
  struct Case {
    std::string name;
    std::string keys;
    std::vector<int> old_copies;    // days before now, in archive/
    std::vector<std::string> kept;  // the copies afterwards, in the archive folder
    std::string err;
  };
  const std::string today = "plureport-2026-12-22T074434Z.txt";
  auto day = [](int days) { return DatedCopyName("plureport.txt", At(-days)).string(); };
  // The new copy counts towards the bound: with ArchiveKeep=2 and copies 3, 2 and 1 days old, only
  // yesterday's and today's stay. The default of 365 days drops the copy of 400 days. A bound that
  // cannot be parsed costs a line on standard error, but deletes nothing and does not fail the
  // section.
  const Case cases[] = {
      {"default", "", {400, 10}, {day(10), today}, ""},
      {"no archive", "Archive=No\r\n", {}, {}, ""},
      {"another folder", "Archive=copies\\kassa1\r\n", {}, {today}, ""},
      {"two copies", "ArchiveKeep=2\r\n", {3, 2, 1}, {day(1), today}, ""},
      {"thirty days", "ArchiveKeep=30d\r\n", {40, 10}, {day(10), today}, ""},
      {"every copy", "ArchiveKeep=0\r\n", {4000}, {day(4000), today}, ""},
      {"no bound",
       "ArchiveKeep=a year\r\n",
       {4000},
       {day(4000), today},
       "VelkCons.ini: [Reports] ArchiveKeep \"a year\" is neither a number of copies (30) nor "
       "of days (365d); every copy is kept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportScene s;
    s.Config(c.keys);
    s.Seed(1);
    s.harness.context.now = [] { return At(0); };
    for (int days : c.old_copies) {
      std::filesystem::create_directories(s.dir.File("archive"));
      s.dir.Write("archive/" + day(days), "old");
    }
    s.RunSection();
    EXPECT_EQ(s.Err(), c.err);
    EXPECT_EQ(s.ErrorFlag(), 0);
    const std::string folder = c.name == "another folder" ? "copies/kassa1" : "archive";
    std::vector<std::string> kept;
    // With Archive=No the folder is never created, and iterating over a missing folder would
    // throw.
    if (std::filesystem::exists(s.dir.File(folder))) {
      for (const auto& entry : std::filesystem::directory_iterator(s.dir.File(folder))) {
        kept.push_back(entry.path().filename().string());
      }
    }
    // The directory iterator gives no particular order. The names carry the date as year, month,
    // day, so sorting them puts the oldest first, as in `kept`.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    if (!c.kept.empty()) {
      EXPECT_EQ(ReadFileBytes(s.dir.File(folder + "/" + today)), s.Report());
    }
  }
}

TEST_F(PluReportSectionTest, CopyThatCannotBeMadeKeepsTheTotalsInTheScale) {
  struct Case {
    std::string name;
    std::string path;  // under the working directory
    FileOp op;
    std::string reason;
  };
  // One case fails before there is a folder, the other while the copy is being put on disk; both
  // must stop the section before command 38.
  const Case cases[] = {
      {"folder", "archive", FileOp::kMakeFolder, "create the folder: Permission denied"},
      {"copy", "archive/plureport-2026-12-22T074434Z.txt", FileOp::kSync,
       "sync: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    ReportScene s(files);
    files.AddFile(s.dir.File("VelkCons.ini"), "[Reports]\r\nDoIt=Yes\r\n");
    files.Fail(s.dir.File(c.path), c.op, std::errc::permission_denied);
    s.harness.context.now = [] { return At(0); };
    s.Seed(1);
    s.RunSection();
    EXPECT_EQ(s.Err(), "Could not keep a copy of the report in " + s.dir.File("archive") + " (" +
                           c.reason + "); the scale keeps its totals.\n");
    EXPECT_EQ(s.ErrorFlag(), 1);
    EXPECT_EQ(s.Out(), kRunning);
    EXPECT_EQ(s.fake.CallsStartingWith("RunCommand"), Calls{});
    // The report itself was already in place when the copy failed, so it holds the new line.
    EXPECT_EQ(files.Contents(s.dir.File("plureport.txt")), SeededLine(1));
  }
}

// The names in `folder` under the working directory, sorted.
std::vector<std::string> Names(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File(folder))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Another run of the same scale names its copy in the shared archive just after this one found
// the name free.
class RacingArchive : public FakeFileSystem {
 public:
  Status OpenTemporary(const std::filesystem::path& path, std::unique_ptr<WriteStream>* stream,
                           std::filesystem::path* temporary) override {
    Plant(path);
    return FakeFileSystem::OpenTemporary(path, stream, temporary);
  }
  Status OpenReplace(const std::filesystem::path& path,
                         std::unique_ptr<WriteStream>* stream) override {
    if (path.parent_path().filename() == "archive") Plant(path);
    return FakeFileSystem::OpenReplace(path, stream);
  }

 private:
  void Plant(const std::filesystem::path& path) {
    AddFile(path.parent_path() / "plureport-2026-12-22T074434Z-kassa1.txt", "another run's");
  }
};

TEST_F(PluReportSectionTest, ACopyNeverReplacesAnotherAndPrunesOnlyThisScalesCopies) {
  {
    RacingArchive files;
    ReportScene s(files);
    files.AddFile(s.dir.File("VelkCons.ini"), "[Reports]\r\nDoIt=Yes\r\n");
    s.harness.context.now = [] { return At(0); };
    s.harness.context.scale = "kassa1";
    s.Seed(1);
    s.RunSection();
    EXPECT_EQ(s.Err(), "");
    EXPECT_EQ(files.Contents(s.dir.File("archive/plureport-2026-12-22T074434Z-kassa1.txt")),
              "another run's");
    EXPECT_EQ(s.harness.context.result.totals.report_copy,
              s.dir.File("archive/plureport-2026-12-22T074434Z_02-kassa1.txt"));
    EXPECT_EQ(files.Contents(s.harness.context.result.totals.report_copy), SeededLine(1));
  }

  // Two scales share one archive: each prunes its own copies and those from before copies were
  // tagged, never the other's.
  Config("Archive=shared\r\nArchiveKeep=1\r\n");
  std::filesystem::create_directories(dir.File("shared"));
  const std::vector<std::string> old = {"plureport-2026-12-01T000000Z.txt",
                                        "plureport-2026-12-01T000000Z-kassa1.txt",
                                        "plureport-2026-12-01T000000Z-kassa2.txt"};
  for (const std::string& name : old) dir.Write("shared/" + name, "old");
  harness.context.now = [] { return At(0); };
  harness.context.scale = "kassa1";
  Seed(1);
  RunSection();
  EXPECT_EQ(Names(dir, "shared"),
            (std::vector<std::string>{"plureport-2026-12-01T000000Z-kassa2.txt",
                                      "plureport-2026-12-22T074434Z-kassa1.txt"}));
}

TEST_F(PluReportSectionTest, ACopyThisRunMadeIsNeverPrunedThoughTheClockWentBack) {
  for (const std::string keep : {"3", "1", "1d"}) {
    SCOPED_TRACE(keep);
    ReportScene s;
    s.Config("ArchiveKeep=" + keep + "\r\n");
    std::filesystem::create_directories(s.dir.File("archive"));
    for (int day : {1, 2, 3}) {
      s.dir.Write("archive/" + DatedCopyName("plureport.txt", At(day)).string(), "ahead");
    }
    s.harness.context.now = [] { return At(0); };
    s.Seed(1);
    s.RunSection();
    EXPECT_EQ(s.ErrorFlag(), 0);
    EXPECT_EQ(ReadFileBytes(s.dir.File("archive/plureport-2026-12-22T074434Z.txt")), SeededLine(1));
    EXPECT_EQ(s.fake.CallsStartingWith("RunCommand").size(), 1u);
  }
}

TEST_F(PluReportSectionTest, TheCopyIsMadeFromWhatWasWrittenNotFromTheReportsName) {
  // A store program that takes the report away as soon as it appears.
  FakeFileSystem files;
  ReportScene s(files);
  files.AddFile(s.dir.File("VelkCons.ini"), "[Reports]\r\nDoIt=Yes\r\n");
  files.Fail(s.dir.File("plureport.txt"), FileOp::kOpenRead, std::errc::no_such_file_or_directory);
  s.harness.context.now = [] { return At(0); };
  s.Seed(1);
  s.Seed(2);
  s.RunSection();
  EXPECT_EQ(s.Err(), "");
  EXPECT_EQ(files.Contents(s.dir.File("archive/plureport-2026-12-22T074434Z.txt")),
            SeededLine(1) + SeededLine(2));
  EXPECT_EQ(s.fake.CallsStartingWith("RunCommand").size(), 1u);
}

TEST_F(PluReportSectionTest, StaleTemporariesOfTheArchiveAreRemoved) {
  Config();
  std::filesystem::create_directories(dir.File("archive"));
  const std::string dead = ".plureport-2026-12-21T010000Z.txt.tmp.999999999";
  // This test's own program still runs.
  const std::string live = ".plureport-2026-12-21T010000Z_02.txt.tmp." + std::to_string(::getpid());
  dir.Write("archive/" + dead, "partial");
  dir.Write("archive/" + live, "partial");
  harness.context.now = [] { return At(0); };
  Seed(1);
  RunSection();
  EXPECT_EQ(Names(dir, "archive"),
            (std::vector<std::string>{live, "plureport-2026-12-22T074434Z.txt"}));
}

}  // namespace
}  // namespace velk
