// What only Windows has: a job that takes in what the child starts, and device names in every
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/child_process.h"
#include "testing/platform/child_helper.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// Kill must end the helper together with the process it spawned; the proof is a file that never
// appears.
TEST(ChildProcessWindowsTest, KillEndsWhatTheChildStarted) {
  TempDir dir;
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"spawn", dir.File("late.txt")};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Kill must not come before the helper has reported its spawn, or a missing late.txt would prove
  // nothing. Each 10 ms Wait has to come back empty: a helper that has already exited fails the
  // test with its error output. If nothing arrives within 10 s, the loop ends and the output
  // comparison below fails.
  while (child->Output().empty() && Clock::now() < deadline) {
    ASSERT_FALSE(child->Wait(Clock::now() + std::chrono::milliseconds(10))) << child->Errors();
  }
  ASSERT_EQ(child->Output(), "spawned\n");
  child->Kill();
  ASSERT_TRUE(child->Wait(Clock::now() + std::chrono::seconds(10)));
  // The grandchild would write the file 2 s after its start.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(std::filesystem::exists(FsPath(dir.File("late.txt"))));
}

TEST(ChildProcessWindowsTest, EndGroupEndsWhatAChildThatEndedStarted) {
  TempDir dir;
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"spawn-and-exit", dir.File("late.txt")};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  // The helper has to be gone, with code 0, before EndGroup is called, so that what it started is
  // all that is left to end.
  const std::optional<ChildExit> exit = child->Wait(Clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(exit) << child->Errors();
  EXPECT_EQ(exit->code, 0);
  child->EndGroup();
  // The sleep has to outlast the delay before the write, or the check would pass too early.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(std::filesystem::exists(FsPath(dir.File("late.txt"))));
}

TEST(ChildProcessWindowsTest, OutputGoesOnlyIntoAFileOnADisk) {
  TempDir dir;
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"exit", "0"};
  spec.out = ChildOutput::File(dir.File("NUL"));
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  // A refused output file means no child at all: the pointer stays null and the message names the
  // full path.
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(error, "cannot write " + dir.File("NUL") + ": not a regular file");
}

}  // namespace
}  // namespace velk
