/*
 * Checks the operator's table and the script's JSON against exact text, and the progress line that
 * redraws itself. The report tests share one made-up run of four scales: one ok, one failed, one
 * unreachable, one timed out. Its summaries are JSON texts put through ParseRunSummary, so the
 * expected counts rest on the parser as well as on the writers. Report() builds a new value at
 * each call, which a test may then change for its own case.
 */
#include "fleet/fleet_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fleet/fleet_progress.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

FleetScale Scale(const std::string& name, int line) {
  FleetScale scale;
  scale.name = name;
  scale.host = "127.0.0.1";
  scale.port = static_cast<uint16_t>(6000 + line);
  scale.folder = "/srv/" + name;
  scale.line = line;
  return scale;
}

// An outcome of one start that exited with 0, so whether the scale is ok, failed or unreachable
// hangs on the summary alone. A summary that does not parse fails the calling test, which still
// goes on.
ScaleOutcome Ran(const std::string& summary_json, double seconds) {
  ScaleOutcome outcome;
  outcome.attempts = 1;
  outcome.started = true;
  outcome.exit = ChildExit{false, 0};
  outcome.seconds = seconds;
  RunSummary summary;
  const Status status = ParseRunSummary(summary_json, &summary);
  EXPECT_TRUE(status.ok()) << status.Message();
  outcome.summary = summary;
  return outcome;
}

// Outcomes are matched to scales by position, so the pushes below must keep the order of `scales`.
FleetReport Report() {
  FleetReport report;
  report.fleet_file = "/srv/fleet.txt";
  // Midnight UTC plus eight hours, with no local time zone involved, hence "2026-12-22T08:00:00Z"
  // in the JSON on any machine.
  report.started = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + std::chrono::hours(8);
  // 2.25 is exact in binary, a tie between 2.2 and 2.3; the table is expected to show the even
  // digit, 2.2.
  report.seconds = 2.25;
  // "Весы 1" is 6 characters but 10 bytes. The table lines up with "kassa3" only if widths are
  // counted in characters.
  report.scales = {Scale("Весы 1", 1), Scale("kassa3", 2), Scale("dead", 3), Scale("slow", 4)};
  report.outcomes.push_back(Ran(
      R"({"connected": true, "exit_status": 0, "sections": [{"name": "PLUData", "ran": true,
          "failed": false, "lines": 10, "written": 10, "failed_records": [], "skipped": []}]})",
      0.51));
  report.outcomes.push_back(Ran(ReadFileBytes(std::string(VELK_SOURCE_DIR) +
                                              "/src/fleet/testdata/summary_refused_writes.json"),
                                1.04));
  // The exit status is 0 here too; it is `connected` being false that makes the scale unreachable.
  ScaleOutcome dead = Ran(R"({"connected": false, "exit_status": 0, "sections": []})", 0.02);
  dead.attempts = 3;
  report.outcomes.push_back(dead);
  // Ended by signal 15 and without a summary, so its counts are "-" in the table and its exit
  // status is null in the JSON.
  ScaleOutcome slow;
  slow.attempts = 1;
  slow.started = true;
  slow.exit = ChildExit{true, 15};
  slow.timed_out = true;
  slow.seconds = 2.0;
  report.outcomes.push_back(slow);
  return report;
}

// The totals add up only the scales that have counts: 10 + 9 PLUs written make 19, and the 3
// failed come from kassa3 alone.
TEST(FleetReportTest, TableHasARowPerScaleAndALineOfTotals) {
  std::ostringstream out;
  WriteTable(Report(), out);
  EXPECT_EQ(out.str(),
            "scale   host       result       PLUs  failed  ingred  totals  cmd38  seconds\n"
            "Весы 1  127.0.0.1  ok             10       0       -       -  -          0.5\n"
            "kassa3  127.0.0.1  failed          9       3       5       4  yes        1.0\n"
            "dead    127.0.0.1  unreachable     -       -       -       -  -          0.0\n"
            "slow    127.0.0.1  timed out       -       -       -       -  -          2.0\n"
            "4 scales: 1 ok, 1 failed, 1 unreachable, 1 timed out; PLUs 19 written, 3 failed; "
            "5 ingredient lines; 4 totals lines; 2.2 s\n"
            "kassa3: PLUData failed\n"
            "dead: could not connect\n"
            "slow: ran past the time limit\n"
            "output: /srv/<scale>/velkcons.{out,err,summary.json}\n");
  EXPECT_FALSE(AllOk(Report()));

  // Folders of the fleet file's own: the last line cannot name each; the dated copies' names.
  FleetReport own = Report();
  // One folder that is not /srv/ plus the scale's name is enough to rule out the short form
  // "/srv/<scale>/".
  own.scales[1].folder = "/srv/store2/k3";
  // Only one copy of one scale is set, yet the expected line names all three dated files with the
  // same stamp.
  own.outcomes[1].copies["velkcons.out"] = "/srv/store2/k3/velkcons-2026-12-22T080000Z.out";
  std::ostringstream table;
  WriteTable(own, table);
  const std::string text = table.str();
  // The text ends with a line feed, so the search starts one character before it and finds the end
  // of the line above; what follows is the last line.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
            "output: velkcons.{out,err,summary.json} in each scale's folder, as the fleet file "
            "names it; this run's also as velkcons-2026-12-22T080000Z.out, "
            "velkcons-2026-12-22T080000Z.err, velkcons.summary-2026-12-22T080000Z.json\n");
}

TEST(FleetReportTest, ControlCharactersAreShownEscapedAndTextStaysAsItIs) {
  FleetReport report = Report();
  report.scales.resize(1);
  report.outcomes.resize(1);
  // ESC is a C0 control and C2 9B is U+009B, a C1 control. The literal is split after \x9B because
  // the "1" that follows would otherwise be read as part of the hex escape.
  report.scales[0].name =
      "Весы\x1b[2J\xC2\x9B"
      "1m\xC2\xA0";
  std::ostringstream out;
  WriteTable(report, out);
  // Skips the header line and takes 38 bytes, the length of the expected text: 27 for the escaped
  // name, 2 spaces and 9 for the host.
  EXPECT_EQ(out.str().substr(out.str().find('\n') + 1, 38),
            "Весы\\u001b[2J\\u009b1m\xC2\xA0  127.0.0.1")
      << "a no-break space is no control";
}

TEST(FleetReportTest, JsonHoldsEveryRowWithItsSummary) {
  nlohmann::json json = nlohmann::json::parse(ReportJson(Report()));
  EXPECT_EQ(json["fleet_file"], "/srv/fleet.txt");
  EXPECT_EQ(json["started_at"], "2026-12-22T08:00:00Z");
  EXPECT_EQ(json["stopped"], false);
  EXPECT_EQ(json["totals"], nlohmann::json::parse(R"({"scales": 4, "ok": 1, "failed": 1,
      "unreachable": 1, "timed_out": 1, "stopped": 0, "plus_written": 19, "plus_failed": 3,
      "ingredient_lines": 5, "totals_lines": 4})"));
  ASSERT_EQ(json["scales"].size(), 4u);
  const nlohmann::json& failed = json["scales"][1];
  EXPECT_EQ(failed["name"], "kassa3");
  EXPECT_EQ(failed["port"], 6002);
  EXPECT_EQ(failed["folder"], "/srv/kassa3");
  EXPECT_EQ(failed["line"], 2);
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["reason"], "PLUData failed");
  EXPECT_EQ(failed["exit_status"], 0);
  EXPECT_EQ(failed["plus_written"], 9);
  EXPECT_EQ(failed["command_38_sent"], true);
  // Reaches deep into the summary to show that it is nested whole and not only as counts.
  EXPECT_EQ(failed["summary"]["sections"][2]["failed_records"][1]["plu"], 13);
  EXPECT_EQ(json["scales"][0]["name"], "Весы 1");
  EXPECT_EQ(json["scales"][2]["attempts"], 3);
  // What the table shows as "-" is null here, so a script can tell "did not run" from 0.
  EXPECT_TRUE(json["scales"][2]["plus_written"].is_null());
  const nlohmann::json& slow = json["scales"][3];
  EXPECT_EQ(slow["result"], "timed out");
  EXPECT_TRUE(slow["exit_status"].is_null());
  EXPECT_EQ(slow["signal"], 15);
  EXPECT_TRUE(slow["summary"].is_null());
  EXPECT_EQ(slow["output"]["err"], "/srv/slow/velkcons.err");

  FleetReport kept = Report();
  // Two of the three files have dated copies; the summary has none and falls back to its plain
  // name in the scale's folder.
  kept.outcomes[1].copies = {{"velkcons.out", "/srv/kassa3/velkcons-2026-12-22T080000Z.out"},
                             {"velkcons.err", "/srv/kassa3/velkcons-2026-12-22T080000Z.err"}};
  kept.outcomes[3].started = false;
  json = nlohmann::json::parse(ReportJson(kept));
  EXPECT_EQ(json["scales"][1]["output"],
            nlohmann::json::parse(R"({"out": "/srv/kassa3/velkcons-2026-12-22T080000Z.out",
                "err": "/srv/kassa3/velkcons-2026-12-22T080000Z.err",
                "summary": "/srv/kassa3/velkcons.summary.json"})"));
  EXPECT_TRUE(json["scales"][3]["output"].is_null()) << "a scale not started has no output";
}

// The same progress shown twice is drawn once. The escape sequence returns to the start of the
// line and erases it, and Clear() sends it again to leave nothing behind. 74.9 seconds show as
// 1:14, cut and not rounded. Without a terminal nothing at all is written.
TEST(FleetProgressTest, RedrawsInPlaceOnlyOnATerminalAndWipesItself) {
  Progress progress;
  progress.total = 20;
  progress.done = 12;
  progress.running = 8;
  progress.failed = 2;
  progress.elapsed_seconds = 74.9;
  std::ostringstream terminal;
  FleetProgress line(terminal, true);
  line.Show(progress);
  line.Show(progress);
  line.Clear();
  EXPECT_EQ(terminal.str(), "\r\x1b[K12/20 done, 8 running, 2 failed, 1:14\r\x1b[K");
  std::ostringstream pipe;
  FleetProgress off(pipe, false);
  off.Show(progress);
  off.Clear();
  EXPECT_EQ(pipe.str(), "");
}

}  // namespace
}  // namespace velk::fleet
