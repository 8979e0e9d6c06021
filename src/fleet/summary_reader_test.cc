/*
 * Checks how run summaries are read and how a scale's outcome is judged from them. The reader
 * tests take a fixture file and inline JSON through ReadRunSummary and ParseRunSummary, covering
 * counts, refusals and runs that have not ended. The outcome test builds its summaries with the
 * same parser, puts them into ScaleOutcome values and compares what Judge and CouldNotConnect say
 * with a table of expected answers.
 */
#include "fleet/summary_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/scale_outcome.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

const std::string kFixture = std::string(VELK_SOURCE_DIR) + "/src/fleet/testdata/";

RunSummary Fixture() {
  RunSummary summary;
  const Status status =
      ReadRunSummary(FileSystem::Default(), kFixture + "summary_refused_writes.json", &summary);
  // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not compile
  // in a function that returns a RunSummary.
  EXPECT_TRUE(status.ok()) << status.Message();
  return summary;
}

TEST(RunSummaryTest, ReadsTheCountsOfEachSection) {
  RunSummary summary = Fixture();
  EXPECT_TRUE(summary.connected);
  EXPECT_EQ(summary.exit_status, 0);
  EXPECT_DOUBLE_EQ(summary.seconds, 0.42);
  ASSERT_EQ(summary.sections.size(), 4u);
  const SectionSummary* plus = summary.Section(kPluData);
  // Stops the test here on null, before the pointer is used below.
  ASSERT_NE(plus, nullptr);
  EXPECT_TRUE(plus->ran);
  EXPECT_TRUE(plus->failed);
  // The fixture's numbers add up: 9 written, 2 failed and 1 skipped make the 12 lines.
  EXPECT_EQ(plus->lines, 12);
  EXPECT_EQ(plus->written, 9);
  EXPECT_EQ(plus->failed_records, 2);
  EXPECT_EQ(plus->skipped, 1);
  const SectionSummary* totals = summary.Section(kPluReport);
  ASSERT_NE(totals, nullptr);
  EXPECT_EQ(totals->plus_downloaded, 4);
  EXPECT_TRUE(totals->command_38_sent);
  EXPECT_FALSE(summary.Section(kPrintLabel)->ran);
  // The kept text must equal the file byte for byte, not be JSON written out again from the parsed
  // values.
  EXPECT_EQ(summary.json, ReadFileBytes(kFixture + "summary_refused_writes.json"));
}

TEST(RunSummaryTest, CountsGoOnPastTheListsEnd) {
  RunSummary summary;
  const Status status = ParseRunSummary(R"({"connected": true, "exit_status": 0, "sections": [
      {"name": "PLUData", "ran": true, "failed": true, "failed_records": [{"line": 1, "plu": 1}],
       "failed_count": 4000, "skipped": [], "skipped_count": 0}]})",
                                        &summary);
  ASSERT_TRUE(status.ok()) << status.Message();
  // The list holds one entry but failed_count says 4000, so the count is taken and not the length
  // 1.
  EXPECT_EQ(summary.Section(kPluData)->failed_records, 4000);
  EXPECT_EQ(summary.Section(kPluData)->skipped, 0);
}

// Each text breaks one rule, in order: nothing to parse, an array, no exit status though a missing
// state means ended, a number for "connected", a missing closing brace, a number for "state", and
// a null exit status on an ended run.
TEST(RunSummaryTest, RefusesWhatIsNoSummary) {
  for (const char* text :
       {"", "[]", "{\"connected\": true}", "{\"connected\": 1, \"exit_status\": 0}",
        "{\"connected\": true, \"exit_status\": 0", "{\"connected\": true, \"state\": 1}",
        "{\"connected\": true, \"state\": \"ended\", \"exit_status\": null}"}) {
    SCOPED_TRACE(text);
    RunSummary summary;
    const Status status = ParseRunSummary(text, &summary);
    EXPECT_TRUE(status.invalid());
    EXPECT_FALSE(status.Message().empty());
  }
  RunSummary summary;
  const Status status = ReadRunSummary(FileSystem::Default(), kFixture + "missing.json", &summary);
  EXPECT_FALSE(status.ok());
  // The part in brackets is the system's own text for a missing file, wrapped by ReadRunSummary.
  EXPECT_EQ(status.Message(), "no run summary (No such file or directory)");
}

// The null exit status that is refused for "ended" is accepted for these two states.
TEST(RunSummaryTest, ASummaryOfARunUnderWayHasNoExitStatus) {
  for (const char* state : {"running", "interrupted"}) {
    SCOPED_TRACE(state);
    RunSummary summary;
    const Status status =
        ParseRunSummary(std::string("{\"connected\": false, \"state\": \"") + state +
                            "\", \"exit_status\": null, \"sections\": []}",
                        &summary);
    ASSERT_TRUE(status.ok()) << status.Message();
    EXPECT_EQ(summary.state, state);
  }
}

// Goes through the parser, so the result has the defaults a real summary gets: with no "state" key
// it counts as ended.
RunSummary Summary(bool connected, int exit_status, bool plus_failed) {
  RunSummary summary;
  const std::string text = std::string("{\"connected\": ") + (connected ? "true" : "false") +
                           ", \"exit_status\": " + std::to_string(exit_status) +
                           ", \"sections\": [{\"name\": \"PLUData\", \"ran\": true, \"failed\": " +
                           (plus_failed ? "true" : "false") + "}]}";
  const Status status = ParseRunSummary(text, &summary);
  EXPECT_TRUE(status.ok()) << status.Message();
  return summary;
}

TEST(ScaleOutcomeTest, JudgesEachWayARunCanEnd) {
  struct Case {
    const char* label;
    ScaleOutcome outcome;
    ScaleResult result;
    std::string reason;
    bool could_not_connect;
  };
  // An outcome started once. Without a summary it carries the same error text that ReadRunSummary
  // gives for a missing file, which the "no summary" case expects back as its reason.
  auto ran = [](std::optional<RunSummary> summary, ChildExit exit = {}) {
    ScaleOutcome outcome;
    outcome.attempts = 1;
    outcome.started = true;
    outcome.exit = exit;
    outcome.summary = std::move(summary);
    if (!outcome.summary) {
      outcome.summary_error = Status::Error("no run summary (No such file or directory)");
    }
    return outcome;
  };
  // In the exit pair, true goes with a signal number and false with an exit status, as the reasons
  // for {true, 11} and {false, 3} show. This outcome and `stopped` have the same exit, so only
  // their flags tell them apart.
  ScaleOutcome timed_out = ran(std::nullopt, {true, 15});
  timed_out.timed_out = true;
  ScaleOutcome stopped = ran(std::nullopt, {true, 15});
  stopped.stopped = true;
  // Stopped with `started` left unset, which turns the reason from "ended by the stop" into "not
  // started".
  ScaleOutcome never_started;
  never_started.stopped = true;
  ScaleOutcome cannot_start;
  cannot_start.attempts = 1;
  // This message is expected back unchanged as the reason.
  cannot_start.start_error = Status::Error("cannot enter /srv/a: Permission denied");
  // Not connected, like the "no connection" case, but the state set next makes it kFailed instead
  // of kUnreachable.
  RunSummary under_way = Summary(false, 0, false);
  under_way.state = "running";
  const std::vector<Case> cases = {
      {"complete", ran(Summary(true, 0, false)), ScaleResult::kOk, "", false},
      // Not taken for a scale that could not be reached, nor tried again.
      {"ended leaving the summary of the run under way", ran(under_way, {false, 2}),
       ScaleResult::kFailed, "the run summary says \"running\"", false},
      {"a section failed", ran(Summary(true, 0, true)), ScaleResult::kFailed, "PLUData failed",
       false},
      {"no connection", ran(Summary(false, 0, false)), ScaleResult::kUnreachable,
       "could not connect", true},
      {"exit status 3", ran(Summary(true, 3, false), {false, 3}), ScaleResult::kFailed,
       "VelkCons exit status 3", false},
      {"crashed", ran(std::nullopt, {true, 11}), ScaleResult::kFailed,
       "VelkCons ended by signal 11", false},
      {"no summary", ran(std::nullopt), ScaleResult::kFailed,
       "no run summary (No such file or directory)", false},
      {"timed out", timed_out, ScaleResult::kTimedOut, "ran past the time limit", false},
      {"stopped", stopped, ScaleResult::kStopped, "ended by the stop", false},
      {"stopped before it started", never_started, ScaleResult::kStopped, "not started", false},
      {"cannot start", cannot_start, ScaleResult::kFailed, "cannot enter /srv/a: Permission denied",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Verdict verdict = Judge(c.outcome);
    // Compared by name, so that a mismatch prints words.
    EXPECT_EQ(ResultName(verdict.result), ResultName(c.result));
    EXPECT_EQ(verdict.reason, c.reason);
    // Checked apart from the verdict; of these cases only "no connection" expects true.
    EXPECT_EQ(CouldNotConnect(c.outcome), c.could_not_connect);
  }
}

}  // namespace
}  // namespace velk::fleet
