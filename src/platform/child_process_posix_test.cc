// What only POSIX systems have: FIFOs and symbolic links where a child's output goes, signals,
// and process groups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "testing/platform/child_helper.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// Runs real programs through ChildProcess and checks refused output targets, signals to the
// process group, and the time and memory figures. The two group tests have a shell print the pid
// of a background sleep, read that pid from the captured output, and poll until the process is
// gone or IsZombie says it is dead but unreaped. IsZombie looks for the state behind the last ')'
// of the /proc line, because a program name may itself hold parentheses; without such a line it
// answers false.
bool IsZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0;
}

TEST(ChildProcessPosixTest, OutputGoesOnlyIntoARegularFileAndNeverWaitsForOne) {
  TempDir dir;
  dir.Write("outside.txt", "kept");
  ASSERT_EQ(::symlink(dir.File("outside.txt").c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // The link points at a regular file, so a start that followed it would succeed and empty
  // outside.txt; the last check shows the text untouched.
  for (const char* name : {"link", "fifo"}) {
    SCOPED_TRACE(name);
    ChildSpec spec;
    spec.program = "/bin/true";
    spec.out = ChildOutput::File(dir.File(name));
    std::unique_ptr<ChildProcess> child;
    // A FIFO that nothing reads would hold a blocking open for ever.
    const std::string error = ChildProcess::Start(spec, &child).Message();
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(error, "cannot write " + dir.File(name) + ": not a regular file");
  }
  EXPECT_EQ(dir.Read("outside.txt"), "kept");
}

TEST(ChildProcessPosixTest, TerminateAndKillReachTheWholeProcessGroup) {
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "kill" : "terminate");
    ChildSpec spec;
    spec.program = "/bin/sh";
    // The shell's background job stays in the shell's process group.
    spec.args = {"-c", "sleep 30 & echo $!; wait"};
    std::unique_ptr<ChildProcess> child;
    const std::string error = ChildProcess::Start(spec, &child).Message();
    ASSERT_NE(child, nullptr) << error;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits for the newline, not just for some output: half a pid would parse as another process's
    // number. The short Wait serves as the pause between looks.
    while (child->Output().find('\n') == std::string::npos && Clock::now() < deadline) {
      child->Wait(Clock::now() + std::chrono::milliseconds(10));
    }
    const pid_t sleeper = std::stoi(child->Output());
    if (kill) {
      child->Kill();
    } else {
      child->Terminate();
    }
    const std::optional<ChildExit> exit = child->Wait(Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->signalled);
    // For a signalled child the code is the signal's number: 9 after Kill, 15 after Terminate.
    EXPECT_EQ(exit->code, kill ? SIGKILL : SIGTERM);
    // The sleeper was the shell's child; whoever inherits it may leave it unreaped for a while.
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
      // Signal 0 delivers nothing and only asks whether the pid exists. It still succeeds for a
      // zombie, hence the second test.
      gone = ::kill(sleeper, 0) != 0 || IsZombie(sleeper);
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the child's own child still runs";
  }
}

TEST(ChildProcessPosixTest, EndGroupEndsWhatAChildThatEndedStarted) {
  ChildSpec spec;
  spec.program = "/bin/sh";
  // With no wait in the script, the shell ends at once and leaves the sleep running in its group.
  spec.args = {"-c", "sleep 30 & echo $!"};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  ASSERT_TRUE(child->Wait(deadline));
  const pid_t sleeper = std::stoi(child->Output());
  // The shell's exit has already been collected here, so the group has to be reached without its
  // leader.
  child->EndGroup();
  bool gone = false;
  while (!gone && Clock::now() < deadline) {
    gone = ::kill(sleeper, 0) != 0 || IsZombie(sleeper);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the ended child's own child still runs";
}

// Windows keeps these figures for a job, where the system has them (Wine has not).
TEST(ChildProcessPosixTest, TellsTheTimeAndMemoryTheChildUsed) {
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"burn", "300", "64"};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  const std::optional<ChildExit> exit = child->Wait(Clock::now() + std::chrono::seconds(20));
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  EXPECT_GT(exit->cpu_seconds, 0.1);
  EXPECT_GE(exit->peak_memory_kib, 64 * 1024);
  // Guards the unit: 64 MiB told in bytes would be 67108864, far above this bound of 1048576.
  EXPECT_LT(exit->peak_memory_kib, 1024 * 1024);
}

}  // namespace
}  // namespace velk
