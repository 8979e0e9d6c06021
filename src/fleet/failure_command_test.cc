/*
 * Checks how a command text becomes words, and what is said when a run fails, by starting a real
 * program and reading back the text left on a string stream.
 */
#include "fleet/failure_command.h"

#include <gtest/gtest.h>

#include <sstream>

namespace velk::fleet {
namespace {

TEST(FailureCommandTest, SplitsWordsAtBlanksAndKeepsQuotedOnes) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // empty: an error
    std::string error;
  };
  // A quoted part joins what touches it, so x"y z"w is the one word "xy zw", and the backslash
  // before the last quote does not escape it.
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
    std::string error;
    EXPECT_EQ(SplitCommand(c.text, &words, &error), !c.words.empty());
    if (!c.words.empty()) {
      EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(error, c.error);
  }
}

TEST(FailureCommandTest, ACommandThatRunsTooLongOrCannotStartIsNamed) {
  const std::atomic<bool> stop = false;
  std::ostringstream err;
  // The sleep of 30 seconds outlasts the 100 ms limit, so signal 15 ends it.
  EXPECT_FALSE(RunFailureCommand({{"/bin/sleep", "30"}, std::nullopt, ""}, stop, err,
                                 std::chrono::milliseconds(100)));
  EXPECT_EQ(err.str(),
            "velkfleet: --on-failure: /bin/sleep ended by signal 15 (ended: it ran too long, or "
            "velkfleet was stopped)\n");
  err.str("");
  EXPECT_FALSE(RunFailureCommand({{"/nonexistent/alert"}, "/srv/result.json", ""}, stop, err));
  // Searching back from position 0 matches only at the very start, so the system's own reason may
  // follow.
  EXPECT_EQ(err.str().rfind("velkfleet: --on-failure: ", 0), 0u) << err.str();
}

}  // namespace
}  // namespace velk::fleet
