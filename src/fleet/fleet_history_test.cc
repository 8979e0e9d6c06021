/*
 * Checks both ways of reading fleet runs back: one JSON text through ParseFleetRun, and a result
 * file with its dated copies through ReadFleetHistory. The fixture's NightResult supplies whole
 * runs by night number, later nights having higher numbers. The file cases write real files into a
 * temporary folder, so that choosing by name, dropping the duplicate and ordering are tested
 * together.
 */
#include "fleet/fleet_history.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fleet/fleet_results_fixture.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

TEST(FleetHistory, ReadsWhatThePageShowsOfEachScale) {
  FleetRun run;
  const Status status = ParseFleetRun(fixture::NightResult(fixture::kNights - 1), &run);
  ASSERT_TRUE(status.ok()) << status.Message();
  EXPECT_EQ(run.started_at, "2026-12-22T01:30:00Z");
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.fleet_file, "/srv/store/fleet.txt");
  // Stops here on a wrong size, because the fixed indexes 6 and 7 below would otherwise read past
  // the end.
  ASSERT_EQ(run.scales.size(), 12u);
  const ScaleRun& bakery = run.scales[6];
  EXPECT_EQ(bakery.name, "bakery");
  EXPECT_EQ(bakery.result, "failed");
  EXPECT_EQ(bakery.reason, fixture::kWriteFailed);
  EXPECT_EQ(bakery.plus_written, 7);
  // The row's 2 failed PLUs hold the summary's one skipped line.
  EXPECT_EQ(bakery.plus_failed, 1);
  EXPECT_EQ(bakery.plus_skipped, 1);
  EXPECT_EQ(bakery.labels, "label 17 written");
  EXPECT_EQ(bakery.output, "/srv/store/bakery/velkcons-2026-12-22T01:30:00Z.err");
  const ScaleRun& deli = run.scales[7];
  EXPECT_EQ(deli.result, "unreachable");
  // An optional that holds 0 or false still counts as true here, so this asks for absent values
  // and not for zeros.
  EXPECT_FALSE(deli.plus_written || deli.plus_skipped || deli.command_38_sent);
  EXPECT_EQ(deli.labels, "");
}

TEST(FleetHistory, RefusesWhatIsNoFleetResult) {
  // February 30 and hour 24 have the right shape but name no real time, so matching the pattern
  // alone would not pass.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {"{\"started_at\": \"yesterday\", \"scales\": []}", "no \"started_at\""},
      {"{\"started_at\": \"2026-02-30T01:30:00Z\", \"scales\": []}", "no \"started_at\""},
      {"{\"started_at\": \"2026-12-22T24:00:00Z\", \"scales\": []}", "no \"started_at\""},
      {"{\"started_at\": \"2026-12-22T01:30:00Z\"}", "no list of \"scales\""},
      {"{\"started_at\": \"2026-12-22T01:30:00Z\", \"scales\": [{\"name\": \"a\"}]}",
       "scale 1 has no name or result"},
  };
  for (const auto& c : cases) {
    FleetRun run;
    const Status status = ParseFleetRun(c.json, &run);
    EXPECT_TRUE(status.invalid()) << c.json;
    EXPECT_NE(status.Message().find(c.error), std::string::npos) << status.Message();
  }
}

TEST(FleetHistory, TakesTheNewestRunsOfTheResultAndItsCopiesOnce) {
  TempDir dir;
  // The result and its copy of the same run; three older copies, one of them broken; a file of
  // another name that is left alone.
  dir.Write("result.json", fixture::NightResult(29));
  dir.Write("result-2026-12-22T013000Z.json", fixture::NightResult(29));
  dir.Write("result-2026-12-21T013000Z.json", fixture::NightResult(28));
  dir.Write("result-2026-12-20T013000Z.json", "{\"truncated\": ");
  dir.Write("result-2026-12-19T013000Z.json", fixture::NightResult(26));
  dir.Write("other-2026-12-23T013000Z.json", fixture::NightResult(0));
  std::vector<FleetRun> runs;
  std::ostringstream err;
  ASSERT_TRUE(ReadFleetHistory(Disk(), dir.File("result.json"), 30, &runs, err));
  // Five files match the name: the duplicate of night 29 counts once and the broken one drops out,
  // which leaves nights 26, 28 and 29.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].started_at, fixture::NightStamp(26));
  EXPECT_EQ(runs[2].started_at, fixture::NightStamp(29));
  EXPECT_EQ(err.str(), "velkfleet: " + dir.File("result-2026-12-20T013000Z.json") +
                           ": not a JSON object; left out of the status page\n");

  runs.clear();
  // With room for two, the oldest of the three readable runs goes, so the list begins at night 28.
  ASSERT_TRUE(ReadFleetHistory(Disk(), dir.File("result.json"), 2, &runs, err));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].started_at, fixture::NightStamp(28));

  EXPECT_FALSE(ReadFleetHistory(Disk(), dir.File("none.json"), 30, &runs, err));
}

}  // namespace
}  // namespace velk::fleet
