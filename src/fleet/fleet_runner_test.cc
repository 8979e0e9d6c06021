// The fleet runner over a file system of the test's own: what it reads of a run and what it
// clears before one go through that file system alone.
#include "fleet/fleet_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "testing/platform/fake_file_system.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

TEST(FleetRunnerTest, ASummaryLeftByAnEarlierRunIsClearedBeforeTheNext) {
  TempDir dir;
  const std::string summary = (std::filesystem::path(dir.path()) / kSummaryFile).string();
  FakeFileSystem files;
  files.AddFile(summary, R"({"connected": true, "exit_status": 0, "sections": []})");
  RunOptions options;
  // Writes no summary of its own.
  options.velkcons = "/bin/true";
  const std::atomic<bool> stop = false;
  const std::vector<ScaleOutcome> outcomes =
      RunFleet(files, {FleetScale{"a", "host", std::nullopt, dir.path(), 1}}, options, stop, {});
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].summary.has_value()) << "the earlier run's summary was read";
  EXPECT_EQ(Judge(outcomes[0]).result, ScaleResult::kFailed);
}

}  // namespace
}  // namespace velk::fleet
