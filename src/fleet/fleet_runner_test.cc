// The fleet runner over a file system and children of the test's own: what it reads of a run
// and what it clears before one go through that file system alone, and its children and clock
// are the Env's.
#include "fleet/fleet_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "testing/platform/fake_file_system.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

using namespace std::chrono_literals;

// Children that end as the test says, on a clock that moves only while the runner waits.
class ScriptedChildren : public EnvWrapper {
 public:
  // A child that exits with `code` once `after` has passed, or never when none; it ends
  // whenever it is killed, and a request to end it is only noted.
  struct Script {
    std::optional<std::chrono::seconds> after;
    int code = 0;
  };
  struct Child final : RunningChild {
    Child(ScriptedChildren& of, Script given) : env(of), script(given), started(of.now) {}
    std::optional<ChildExit> Poll() override {
      if (killed) return ChildExit{false, 137};
      if (script.after && env.now - started >= *script.after) return ChildExit{false, script.code};
      return std::nullopt;
    }
    void Terminate() override { env.events.push_back("terminate"); }
    void Kill() override {
      env.events.push_back("kill");
      killed = true;
    }
    ScriptedChildren& env;
    Script script;
    SteadyTime started;
    bool killed = false;
  };

  ScriptedChildren() : EnvWrapper(&Env::Default()) {}

  SteadyTime Now() override { return now; }
  Status StartChild(const ChildSpec& spec, std::unique_ptr<RunningChild>* child) override {
    events.push_back("start " + spec.args.at(0));
    if (scripts.empty()) return Status::Error("no such program");
    const Script script = scripts.front();
    scripts.erase(scripts.begin());
    *child = std::make_unique<Child>(*this, script);
    return Status();
  }
  void WaitForChildren(SteadyTime deadline) override { now = std::max(now, deadline); }

  std::vector<Script> scripts;
  std::vector<std::string> events;
  SteadyTime now;
};

TEST(FleetRunnerTest, ASummaryLeftByAnEarlierRunIsClearedBeforeTheNext) {
  TempDir dir;
  const std::string summary = (std::filesystem::path(dir.path()) / kSummaryFile).string();
  FakeFileSystem files;
  files.AddFile(summary, R"({"connected": true, "exit_status": 0, "sections": []})");
  RunOptions options;
  ScriptedChildren children;
  // Writes no summary of its own.
  children.scripts = {{0s, 0}};
  const std::atomic<bool> stop = false;
  const std::vector<ScaleOutcome> outcomes = RunFleet(
      files, {FleetScale{"a", "host", std::nullopt, dir.path(), 1}}, options, stop, {}, children);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].summary.has_value()) << "the earlier run's summary was read";
  EXPECT_EQ(Judge(outcomes[0]).result, ScaleResult::kFailed);
}

TEST(FleetRunnerTest, ARunOverItsTimeIsAskedToEndThenKilledAfterTheGrace) {
  FakeFileSystem files;
  RunOptions options;
  options.timeout_seconds = 60;
  options.grace_seconds = 5;
  ScriptedChildren children;
  // The first never ends by itself; the second ends well in time; the third cannot start.
  children.scripts = {{std::nullopt, 0}, {10s, 0}};
  const std::atomic<bool> stop = false;
  const std::vector<ScaleOutcome> outcomes =
      RunFleet(files,
               {FleetScale{"a", "slow", std::nullopt, "/s/a", 1},
                FleetScale{"b", "quick", std::nullopt, "/s/b", 2},
                FleetScale{"c", "gone", std::nullopt, "/s/c", 3}},
               options, stop, {}, children);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(outcomes[0].timed_out);
  // Killed at 65 s, and seen ended at the runner's next look, within its longest wait.
  EXPECT_NEAR(outcomes[0].seconds, 65, 0.25);
  EXPECT_FALSE(outcomes[1].timed_out);
  EXPECT_EQ(outcomes[1].exit->code, 0);
  EXPECT_FALSE(outcomes[2].started);
  EXPECT_EQ(outcomes[2].start_error.Message(), "no such program");
  EXPECT_EQ(children.events, (std::vector<std::string>{"start slow", "start quick", "start gone",
                                                       "terminate", "kill"}));
}

}  // namespace
}  // namespace velk::fleet
