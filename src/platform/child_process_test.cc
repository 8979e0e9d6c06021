// Child processes on the system's own processes, through a helper program built beside this
// test (child_process_helper.cc), and the quoting of a Windows command line.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "testing/platform/child_helper.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the helper program through ChildProcess and compares its exit, streams, folder and
// environment with what was asked for; the quoting and DescribeExit tests start nothing. RunHelper
// covers a whole run: start, wait, then gather the exit and both captured streams in a Ran. Tests
// that need a child still running, or a start that fails, call Start themselves. An empty exit in
// a Ran means that the start failed or that the child had not ended after 20 s.
struct Ran {
  std::optional<ChildExit> exit;
  std::string out;
  std::string err;
};

// Runs the helper with `args` to its end, at most 20 s.
Ran RunHelper(std::vector<std::string> args, ChildSpec spec = {}) {
  // Program and arguments are always replaced; the caller's spec matters for its other fields,
  // such as input, folder, environment and outputs.
  spec.program = ChildHelperPath();
  spec.args = std::move(args);
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  // An ASSERT would not compile in a function that returns a value, so the failure is recorded
  // here and an empty Ran returned before the null child is used.
  EXPECT_NE(child, nullptr) << error;
  if (!child) return {};
  Ran ran;
  ran.exit = child->Wait(Clock::now() + std::chrono::seconds(20));
  ran.out = child->Output();
  ran.err = child->Errors();
  return ran;
}

TEST(WindowsCommandLineTest, QuotesSoThatTheRuntimeSplitsBackEachArgument) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nend", "\"line\nend\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"C:\\path\\", "C:\\path\\"},
      {"C:\\my path\\", "\"C:\\my path\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"Цены.txt", "Цены.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted);
  }
  EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\VelkCons.exe", {"host", "a b"}),
            "\"C:\\Program Files\\VelkCons.exe\" host \"a b\"");
}

TEST(ChildProcessTest, TheChildGetsItsArgumentsExactly) {
  const std::vector<std::string> args = {"plain", "",         "two words", "say \"hi\"",
                                         "\"",    "end\\",    "my path\\", "a\\\\\"b",
                                         "a\\b",  "Цены.txt", "tab\there", "--flag=x y"};
  std::vector<std::string> call = {"args"};
  call.insert(call.end(), args.begin(), args.end());
  const Ran ran = RunHelper(call);
  std::string want;
  // A NUL closes each argument, since no argument can contain one: "plain" and "" give
  // "plain\0\0", so empty arguments and inner blanks stay visible.
  for (const std::string& arg : args) want += arg + '\0';
  EXPECT_EQ(ran.out, want);
}

TEST(ChildProcessTest, StreamsFolderEnvironmentAndStatus) {
  const Ran streams = RunHelper({"streams", "to out", "to err"});
  ASSERT_TRUE(streams.exit);
  EXPECT_EQ(streams.exit->code, 0);
  EXPECT_FALSE(streams.exit->signalled);
  EXPECT_EQ(streams.out, "to out");
  EXPECT_EQ(streams.err, "to err");

  ChildSpec with_input;
  // The length is given because the text holds a NUL after 17 bytes, where a plain C string would
  // stop; all 24 must come back.
  with_input.input = std::string("line one\nline two\0three\n", 24);
  EXPECT_EQ(RunHelper({"echo"}, with_input).out, with_input.input);
  EXPECT_EQ(RunHelper({"echo"}).out, "") << "standard input is empty";

  EXPECT_EQ(RunHelper({"exit", "3"}).exit->code, 3);

  TempDir dir;
  ChildSpec in_dir;
  in_dir.work_dir = dir.path();
  // Compared as paths, not as text, so that a difference in separators alone does not fail the
  // test.
  EXPECT_EQ(std::filesystem::path(FsPath(RunHelper({"cwd"}, in_dir).out)),
            std::filesystem::path(FsPath(dir.path())));

  ChildSpec with_env;
  with_env.env = {{"VELK_CHILD_TEST", "value one"}};
  EXPECT_EQ(RunHelper({"env", "VELK_CHILD_TEST"}, with_env).out, "value one");

  ChildSpec to_files;
  to_files.out = ChildOutput::File(dir.File("out.txt"));
  to_files.err = ChildOutput::Discard();
  // Without emptying, "new" would overwrite just the first three characters and leave "newolder
  // and longer text".
  dir.Write("out.txt", "an older and longer text");
  const Ran filed = RunHelper({"streams", "new", "dropped"}, to_files);
  EXPECT_EQ(dir.Read("out.txt"), "new") << "the file is emptied first";
  // Captured text exists only for a stream left at its default, so both a file and a discarded
  // stream read as empty here.
  EXPECT_EQ(filed.out, "");
  EXPECT_EQ(filed.err, "");
}

TEST(ChildProcessTest, WhatCannotStartIsAnErrorValue) {
  TempDir dir;
  struct Case {
    std::string name;
    ChildSpec spec;
    // Only the beginning is compared, as the system's own words for the reason may follow it.
    std::string error_start;
  };
  std::vector<Case> cases(4);
  cases[0] = {"missing program", {}, "cannot start " + dir.File("none")};
  cases[0].spec.program = dir.File("none");
  cases[1] = {"missing folder", {}, "cannot enter " + dir.File("gone")};
  cases[1].spec.program = ChildHelperPath();
  cases[1].spec.work_dir = dir.File("gone");
  cases[2] = {"output into a missing folder", {}, "cannot write " + dir.File("gone/out")};
  cases[2].spec.program = ChildHelperPath();
  cases[2].spec.out = ChildOutput::File(dir.File("gone/out"));
  cases[3] = {"output onto a folder", {}, "cannot write " + dir.path()};
  cases[3].spec.program = ChildHelperPath();
  cases[3].spec.err = ChildOutput::File(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ChildProcess> child;
    const std::string error = ChildProcess::Start(c.spec, &child).Message();
    EXPECT_EQ(child, nullptr);
    // A search from the back limited to position 0 matches at the very start or not at all, which
    // makes it a prefix test.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
  }
}

TEST(ChildProcessTest, WaitEndsAtItsDeadlineAndKillEndsTheChild) {
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"sleep", "30000"};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  // An empty result means the child still runs. Reaching the deadline does not end it, as the Poll
  // below confirms.
  EXPECT_FALSE(child->Wait(Clock::now() + std::chrono::milliseconds(50)));
  EXPECT_FALSE(child->Poll());
  child->Kill();
  EXPECT_TRUE(child->Wait(Clock::now() + std::chrono::seconds(10)));
}

TEST(ChildProcessTest, TerminateAsksTheChildToEnd) {
  ChildSpec spec;
  spec.program = ChildHelperPath();
  spec.args = {"sleep", "30000"};
  std::unique_ptr<ChildProcess> child;
  const std::string error = ChildProcess::Start(spec, &child).Message();
  ASSERT_NE(child, nullptr) << error;
  // Asked before it is up, a Windows program may not have its console handler yet.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The first output shows that the helper is running; the short Wait paces the loop and the
  // deadline bounds it.
  while (child->Output().empty() && Clock::now() < deadline) {
    child->Wait(Clock::now() + std::chrono::milliseconds(10));
  }
  child->Terminate();
  const std::optional<ChildExit> exit = child->Wait(Clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(exit);
  // How the end is reported differs between systems, a signal on one and a status on another, so
  // only an ordinary zero status is ruled out.
  EXPECT_NE(DescribeExit(*exit), "exit status 0");
}

TEST(DescribeExitTest, NamesStatusSignalAndSystemCode) {
  EXPECT_EQ(DescribeExit({false, 3}), "exit status 3");
  EXPECT_EQ(DescribeExit({true, 9}), "ended by signal 9");
  // As an int this value is negative, -1073741819; the text must show the unsigned hexadecimal
  // form instead.
  EXPECT_EQ(DescribeExit({false, static_cast<int>(0xC0000005u)}), "exit status 0xC0000005");
}

}  // namespace
}  // namespace velk
