// The command that velkfleet runs once at the end when a scale is not ok: the user's own alert
// or mail, started as a program with its arguments, never through a shell. It gets the JSON
// result's path as its last argument and the table on its standard input; what it writes goes
// to velkfleet's standard error.
#ifndef VELKCONS_FLEET_FAILURE_COMMAND_H_
#define VELKCONS_FLEET_FAILURE_COMMAND_H_

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace velk::fleet {

// How long the command may run before it is ended.
inline constexpr std::chrono::seconds kFailureCommandLimit{300};

// The words of `text`: blanks separate them, and '...' or "..." keep blanks (and the other
// quote) inside a word. Nothing else is special: a backslash is a backslash, as in a Windows
// path. Invalid for no words ("no command") or an unclosed quote ("a ' is not closed").
Status SplitCommand(std::string_view text, std::vector<std::string>* words);

struct FailureCommand {
  std::vector<std::string> words;  // the program's path first
  std::optional<std::string> json_path;
  std::string input;  // its standard input
};

// Runs the command to its end, at most kFailureCommandLimit (`limit` in tests); a stop request
// that comes while it runs ends it too. Whatever it started ends with it (its process group, on
// Windows its job). What went wrong is said on `err`; returns true when the
// command ran and exited with status 0.
bool RunFailureCommand(const FailureCommand& command, const std::atomic<bool>& stop,
                       std::ostream& err,
                       std::chrono::steady_clock::duration limit = kFailureCommandLimit);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FAILURE_COMMAND_H_
