/*
 * These tests run SplitCommand over a table of texts and RunFailureCommand on real child programs:
 * a sleep that outlives its limit, a path that does not exist, and a shell that leaves a
 * background job behind. The stop flag stays false throughout, so a child that is ended early is
 * ended by its limit. The background job's state is read from /proc, which ties that check to
 * Linux.
 */
#include "fleet/failure_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

TEST(FailureCommandTest, SplitsWordsAtBlanksAndKeepsQuotedOnes) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // empty: an error
    std::string error;
  };
  const Case cases[] = {
      {"/usr/bin/alert  -s\tnight", {"/usr/bin/alert", "-s", "night"}, ""},
      {R"('/opt/my tools/alert' "it's" x"y z"w '')",
       {"/opt/my tools/alert", "it's", "xy zw", ""},
       ""},
      {R"(C:\Tools\alert.exe --to "C:\Mail Box\")",
       {R"(C:\Tools\alert.exe)", "--to", R"(C:\Mail Box\)"},
       ""},
      {"", {}, "no command"},
      {" \t ", {}, "no command"},
      {"alert 'open", {}, "a ' is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> words;
    const Status status = SplitCommand(c.text, &words);
    EXPECT_EQ(status.ok(), !c.words.empty());
    // A failed split can leave words behind, so they are compared on success only: "alert 'open"
    // has already stored "alert" when the missing quote is found.
    if (!c.words.empty()) {
      EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(status.Message(), c.error);
  }
}

TEST(FailureCommandTest, ACommandThatRunsTooLongOrCannotStartIsNamed) {
  const std::atomic<bool> stop = false;
  std::ostringstream err;
  EXPECT_FALSE(RunFailureCommand({{"/bin/sleep", "30"}, std::nullopt, ""}, stop, err,
                                 std::chrono::milliseconds(100)));
  EXPECT_EQ(err.str(),
            "velkfleet: --on-failure: /bin/sleep ended by signal 15 (ended: it ran too long, or "
            "velkfleet was stopped)\n");
  err.str("");
  EXPECT_FALSE(RunFailureCommand({{"/nonexistent/alert"}, "/srv/result.json", ""}, stop, err));
  // Only the start is compared, because the rest is the reason given for the failed start.
  EXPECT_EQ(err.str().rfind("velkfleet: --on-failure: ", 0), 0u) << err.str();
}

// True once `pid` has ended (a zombie that its new parent has not reaped yet counts).
bool Ended(pid_t pid) {
  // Signal 0 delivers nothing; it only asks whether the pid still exists.
  if (::kill(pid, 0) != 0) return true;
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
  // The program's name stands in parentheses and may itself hold a ')', so the last one is sought.
  // The state letter is two characters on, as the Z in "12 (sleep) Z".
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(FailureCommandTest, WhatTheCommandStartedEndsWithIt) {
  struct Case {
    std::string name;
    std::string rest;  // of the script, after the background job that ignores SIGTERM
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {"it ends by itself", "exit 4", std::chrono::milliseconds(30000)},
      {"it is ended at its bound", "sleep 30", std::chrono::milliseconds(200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::atomic<bool> stop = false;
    std::ostringstream err;
    // An ignored signal stays ignored across exec, so the sleep survives SIGTERM and only a harder
    // kill ends it before its 30 seconds. The pid is written before the rest of the script runs.
    const std::string script =
        "(trap '' TERM; exec sleep 30) & echo $! > '" + dir.File("pid") + "'; " + c.rest;
    EXPECT_FALSE(
        RunFailureCommand({{"/bin/sh", "-c", script}, std::nullopt, ""}, stop, err, c.limit));
    const pid_t pid = std::stoi(ReadFileBytes(dir.File("pid")));
    // Five seconds is well short of the job's own 30, so a job that was left alone cannot pass by
    // finishing its sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Ended(pid)) << "the command's background job outlived it";
  }
}

}  // namespace
}  // namespace velk::fleet
