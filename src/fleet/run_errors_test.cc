/*
 * Checks how a run's standard error becomes the reason shown for a scale. The first tests feed
 * text to the parser whole, byte by byte and from a file on disk, and look at the first line, the
 * last line and the line kept for each section. The last one joins such parsed errors with a run
 * summary in a ScaleOutcome and compares the reason that Judge builds from both. kBox and kDropped
 * are the sample texts that the parser and the Judge tests share.
 */
#include "fleet/run_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "fleet/scale_outcome.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

// Each row of '=' is longer than the 20 that IsRule asks for, so the first opens the box and the
// second closes it. The final line end matters: without it the text appended next would join the
// closing rule, and the parser would stay in the box.
constexpr char kBox[] =
    "========================================================================\n"
    "VelkCons\n"
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0!\n"
    "========================================================================\n";

// The standard error of a run whose connection went with the third write: every section
// fails, each with lines of its own before its summary line.
const std::string kDropped =
    std::string(
        "Command 38 failed (status 0x80040212, result -102: connection lost); the scale "
        "may still hold its totals.\n"
        "PluReport: 0 PLUs downloaded, command 38 sent; the section failed\n") +
    kBox +
    "PrintLabel: Write of label 17: layout not moved, 0 texts moved, shop name not moved; the "
    "section failed\n"
    "plufile.txt line 1: writing PLU 1 into the scale failed (status 0x80040210, result -100: "
    "not connected)\n"
    "plufile.txt line 2: writing PLU 2 into the scale failed (status 0x80040210, result -100: "
    "not connected)\n"
    "PLUData: 2 lines read, 0 records written, 2 failed (lines 1, 2), 0 skipped; the section "
    "failed\n";

TEST(RunErrorsTest, PicksEachSectionsFirstLineAndLeavesTheBoxesOut) {
  // Warnings about the configuration come first and are no cause.
  const RunErrors errors = ParseRunErrors(
      "VelkCons.exe: warning: VelkCons.ini line 3: [Report] is a section that nothing reads; "
      "the closest known section is [Reports]\n" +
      kDropped);
  // The warning line is dropped before it can become the first line, so the failed command takes
  // that place.
  EXPECT_EQ(errors.first,
            "Command 38 failed (status 0x80040212, result -102: connection lost); the scale may "
            "still hold its totals.");
  EXPECT_EQ(errors.Of("PluReport"), errors.first);
  // PluReport's summary line cleared the remembered first line and the box added none, so
  // PrintLabel has only its own summary line to show.
  EXPECT_EQ(errors.Of("PrintLabel"),
            "PrintLabel: Write of label 17: layout not moved, 0 texts moved, shop name not "
            "moved; the section failed")
      << "a section that said nothing else has its summary line";
  // Of the two failed writes the earlier is kept; the summary line that follows only closes the
  // section.
  EXPECT_EQ(errors.Of("PLUData"),
            "plufile.txt line 1: writing PLU 1 into the scale failed (status 0x80040210, result "
            "-100: not connected)");
  EXPECT_EQ(errors.Of("Ingredient"), "");
  EXPECT_EQ(errors.last.substr(0, 8), "PLUData:");

  // Read in pieces of any size, CR LF or LF, the last line with or without its end: the same.
  std::string crlf;
  for (char c : kDropped) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The first text needs the '\r' taken off each line, and the second has no final '\n', so
  // Finish() must end its last line. Neither holds the configuration warning, yet both must equal
  // the result above, which had it.
  for (const std::string& text : {crlf, kDropped.substr(0, kDropped.size() - 1)}) {
    RunErrorsParser parser;
    for (char c : text) parser.Add(std::string_view(&c, 1));
    const RunErrors pieces = parser.Finish();
    EXPECT_EQ(pieces.first, errors.first);
    EXPECT_EQ(pieces.last, errors.last);
    EXPECT_EQ(pieces.sections, errors.sections);
  }
}

TEST(RunErrorsTest, LongLinesAreCutAtACharacterAndFilesReadUpToTheirBound) {
  // Two-byte characters, so that the limit falls inside one.
  const std::string line(2 * RunErrorsParser::kMaxLineBytes + 1, 'x');
  std::string cyrillic;
  for (size_t i = 0; i < RunErrorsParser::kMaxLineBytes; ++i) cyrillic += "\xD0\x96";
  // The first line is 801 bytes: an 'x' and 400 two-byte characters. The 400 bytes kept end in the
  // first half of a character, which is taken off too, leaving 'x' and 398 bytes before the dots.
  // The second line is plain ASCII and keeps its full 400.
  const RunErrors errors = ParseRunErrors("x" + cyrillic + "\n" + line);
  EXPECT_EQ(errors.first, "x" + cyrillic.substr(0, RunErrorsParser::kMaxLineBytes - 2) + "...");
  EXPECT_EQ(errors.last, line.substr(0, RunErrorsParser::kMaxLineBytes) + "...");

  TempDir dir;
  dir.Write("velkcons.err", "VelkCons.exe: cannot connect to the scale at 10.0.0.7:1: x\n");
  EXPECT_EQ(ReadRunErrors(Disk(), dir.File("velkcons.err")).first,
            "VelkCons.exe: cannot connect to the scale at 10.0.0.7:1: x");
  // A file that cannot be opened gives empty errors, not a failure.
  EXPECT_EQ(ReadRunErrors(Disk(), dir.File("missing")).first, "");
}

// Builds the outcome of a run that started and ended by itself. `sections` is pasted as the
// elements of a JSON array. The JSON's own exit status is fixed at 0, so a nonzero status in a
// reason can come only from `exit`, which Judge prefers.
ScaleOutcome Ran(bool connected, int exit_status, const std::string& sections,
                 const std::string& err) {
  ScaleOutcome outcome;
  outcome.started = true;
  outcome.exit = ChildExit{false, exit_status};
  RunSummary summary;
  const Status status =
      ParseRunSummary(R"({"connected": )" + std::string(connected ? "true" : "false") +
                          R"(, "exit_status": 0, "sections": [)" + sections + "]}",
                      &summary);
  // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(status.ok()) << status.Message();
  outcome.summary = summary;
  outcome.errors = ParseRunErrors(err);
  return outcome;
}

TEST(ScaleOutcomeTest, TheReasonCarriesTheCauseVelkConsGave) {
  const std::string all_failed =
      R"({"name": "PluReport", "ran": true, "failed": true},
         {"name": "PrintLabel", "ran": true, "failed": true},
         {"name": "PLUData", "ran": true, "failed": true})";
  // With no summary, Judge puts the last error line after summary_error and does not mention exit
  // status 2.
  ScaleOutcome no_summary;
  no_summary.started = true;
  no_summary.exit = ChildExit{false, 2};
  no_summary.summary_error = Status::Error("no run summary (No such file or directory)");
  no_summary.errors =
      ParseRunErrors("VelkCons.exe: the run summary was not written: open: No space left\n");
  struct Case {
    ScaleOutcome outcome;
    std::string reason;
  };
  // Judge looks at the connection first, then the exit status, then the sections. For a lost
  // connection it cuts the scale's address and an optional "connect: " from the cause, while
  // "cannot resolve" stays whole. The last case has a line on standard error but no failed
  // section, so its reason is empty.
  const Case cases[] = {
      {Ran(false, 0, "",
           std::string("VelkCons.exe: cannot connect to the scale at 127.0.0.1:6001: connect: "
                       "Connection refused\n") +
               kBox),
       "could not connect: Connection refused"},
      {Ran(false, 0, "",
           "VelkCons.exe: cannot resolve \"kassa9\": Name or service not known\n" +
               std::string(kBox)),
       "could not connect: cannot resolve \"kassa9\": Name or service not known"},
      {Ran(false, 0, "",
           "VelkCons.exe: cannot connect to the scale at 10.0.0.7:5327: the scale refused the "
           "handshake (result -5)\n"),
       "could not connect: the scale refused the handshake (result -5)"},
      {Ran(false, 0, "", ""), "could not connect"},
      {Ran(true, 0, all_failed, kDropped),
       "PluReport failed: Command 38 failed (status 0x80040212, result -102: connection lost); "
       "the scale may still hold its totals. (also failed: PrintLabel, PLUData)"},
      {Ran(true, 0, R"({"name": "PLUData", "ran": true, "failed": true})", ""), "PLUData failed"},
      {Ran(true, 2, "", "VelkCons.exe: the run stopped on an unexpected error: std::bad_alloc\n"),
       "VelkCons exit status 2: the run stopped on an unexpected error: std::bad_alloc"},
      {no_summary,
       "no run summary (No such file or directory): the run summary was not written: open: No "
       "space left"},
      {Ran(true, 0, R"({"name": "PLUData", "ran": true, "failed": false})", "warning\n"), ""},
  };
  // The trace prints the expected reason, which tells the cases apart when one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Judge(c.outcome).reason, c.reason);
  }
}

}  // namespace
}  // namespace velk::fleet
