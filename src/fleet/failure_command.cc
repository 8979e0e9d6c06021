#include "fleet/failure_command.h"

#include <algorithm>
#include <memory>

#include "platform/child_process.h"

namespace velk::fleet {
namespace {

using Clock = std::chrono::steady_clock;

// After the command was asked to end, how long before it is killed.
constexpr auto kGrace = std::chrono::seconds(5);
// The longest wait between two looks at the stop flag.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Status SplitCommand(std::string_view text, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (IsBlank(c)) {
      if (in_word) words->push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) return Status::Invalid(std::string("a ") + quote + " is not closed");
  if (in_word) words->push_back(std::move(word));
  if (words->empty()) return Status::Invalid("no command");
  return Status();
}

bool RunFailureCommand(const FailureCommand& command, const std::atomic<bool>& stop,
                       std::ostream& err, Clock::duration limit) {
  const std::string& program = command.words.front();
  ChildSpec spec;
  spec.program = program;
  spec.args.assign(command.words.begin() + 1, command.words.end());
  if (command.json_path) spec.args.push_back(*command.json_path);
  spec.input = command.input;
  std::unique_ptr<ChildProcess> child;
  if (const Status started = ChildProcess::Start(spec, &child); !started.ok()) {
    err << "velkfleet: --on-failure: " << started.Message() << std::endl;
    return false;
  }
  // A stop that was asked for before is what the command reports; one that comes now ends it.
  const bool stopped_before = stop;
  const Clock::time_point deadline = Clock::now() + limit;
  Clock::time_point next = deadline;  // when the next step is due
  bool ended = false;
  bool killed = false;
  std::optional<ChildExit> exit;
  while (!(exit = child->Wait(std::min(Clock::now() + kLongestWait, next)))) {
    const Clock::time_point now = Clock::now();
    if (!ended && (now >= deadline || (stop && !stopped_before))) {
      child->Terminate();
      ended = true;
      next = now + kGrace;
    } else if (ended && !killed && now >= next) {
      child->Kill();
      killed = true;
      next = Clock::time_point::max();
    }
  }
  // What the command started goes with it, whether it ended by itself or at its bound.
  child->EndGroup();
  err << child->Output() << child->Errors() << std::flush;
  if (exit->signalled || exit->code != 0 || ended) {
    err << "velkfleet: --on-failure: " << program << " " << DescribeExit(*exit)
        << (ended ? " (ended: it ran too long, or velkfleet was stopped)" : "") << std::endl;
    return false;
  }
  return true;
}

}  // namespace velk::fleet
