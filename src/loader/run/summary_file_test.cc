/*
 * Checks that a summary written mid-run has the state "running" and the seconds passed on the
 * clock given to SummaryFile, with a hand-moved clock and an in-memory file system.
 */
#include "loader/run/summary_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that stands where the test puts it.
class MovedClock : public EnvWrapper {
 public:
  MovedClock() : EnvWrapper(&Env::Default()) {}
  SteadyTime Now() override { return now; }

  // Starts away from zero, so that a time counted from the clock's epoch (1090 s) cannot pass for
  // 90.
  SteadyTime now = SteadyTime() + 1000s;
};

TEST(SummaryFileTest, TheSummaryOfTheRunUnderWayTellsTheTimeByTheRunsClock) {
  FakeFileSystem files;
  MovedClock clock;
  SummaryFile file(files, "/work/summary.json", clock, clock.now);
  clock.now += 90s;
  RunSummary summary;
  summary.host = "scale";
  file.Begin(summary);
  const nlohmann::json json = nlohmann::json::parse(files.Contents("/work/summary.json"));
  EXPECT_EQ(json["state"], "running");
  EXPECT_EQ(json["seconds"], 90.0);
  file.Drop();
}

}  // namespace
}  // namespace velk
