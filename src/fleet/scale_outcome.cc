#include "fleet/scale_outcome.h"

#include <regex>

namespace velk::fleet {
namespace {

// A line of VelkCons without the program's name in front.
std::string_view WithoutProgram(std::string_view line) {
  constexpr std::string_view kProgram = "VelkCons.exe: ";
  if (line.starts_with(kProgram)) line.remove_prefix(kProgram.size());
  return line;
}

// ": " and the line, or nothing when there is none.
std::string Said(std::string_view line) {
  return line.empty() ? std::string() : ": " + std::string(WithoutProgram(line));
}

// "cannot connect to the scale at 10.0.0.7:5327: connect: Connection refused" says no more than
// "Connection refused" beside the row's host and port; other causes ("cannot resolve ...", "the
// scale refused the handshake ...") stay whole.
std::string ConnectCause(std::string_view line) {
  static const std::regex kWhere("^cannot connect to the scale at [^ ]+:[0-9]+: (connect: )?");
  return Said(std::regex_replace(std::string(WithoutProgram(line)), kWhere, "",
                                 std::regex_constants::format_first_only));
}

}  // namespace

std::string_view ResultName(ScaleResult result) {
  switch (result) {
    case ScaleResult::kOk:
      return "ok";
    case ScaleResult::kFailed:
      return "failed";
    case ScaleResult::kUnreachable:
      return "unreachable";
    case ScaleResult::kTimedOut:
      return "timed out";
    case ScaleResult::kStopped:
      return "stopped";
  }
  return "failed";
}

Verdict Judge(const ScaleOutcome& outcome) {
  if (outcome.timed_out) return {ScaleResult::kTimedOut, "ran past the time limit"};
  if (outcome.stopped) {
    return {ScaleResult::kStopped, outcome.started ? "ended by the stop" : "not started"};
  }
  if (!outcome.started) return {ScaleResult::kFailed, outcome.start_error.Message()};
  if (outcome.exit && outcome.exit->signalled) {
    return {ScaleResult::kFailed, "VelkCons " + DescribeExit(*outcome.exit)};
  }
  const RunErrors& errors = outcome.errors;
  if (!outcome.summary)
    return {ScaleResult::kFailed, outcome.summary_error.Message() + Said(errors.last)};
  const RunSummary& summary = *outcome.summary;
  // VelkCons ended without putting its last summary in place: the one there is of the run under
  // way, and says nothing of how it ended.
  if (summary.state != kEnded) {
    return {ScaleResult::kFailed,
            "the run summary says \"" + summary.state + "\"" + Said(errors.last)};
  }
  if (!summary.connected) {
    return {ScaleResult::kUnreachable, "could not connect" + ConnectCause(errors.first)};
  }
  const int status = outcome.exit ? outcome.exit->code : summary.exit_status;
  if (status != 0) {
    return {ScaleResult::kFailed,
            "VelkCons exit status " + std::to_string(status) + Said(errors.last)};
  }
  // The first failed section with its cause; the others by name.
  std::string reason;
  std::string others;
  for (const SectionSummary& section : summary.sections) {
    if (!section.failed) continue;
    if (reason.empty()) {
      reason = section.name + " failed" + Said(errors.Of(section.name));
    } else {
      others += (others.empty() ? "" : ", ") + section.name;
    }
  }
  if (reason.empty()) return {ScaleResult::kOk, ""};
  if (!others.empty()) reason += " (also failed: " + others + ")";
  return {ScaleResult::kFailed, reason};
}

bool CouldNotConnect(const ScaleOutcome& outcome) {
  return outcome.started && !outcome.timed_out && !outcome.stopped && outcome.summary &&
         outcome.summary->state == kEnded && !outcome.summary->connected;
}

}  // namespace velk::fleet
