#include "fleet/scale_outcome.h"

namespace velk::fleet {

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
  if (!outcome.started) return {ScaleResult::kFailed, outcome.start_error};
  if (outcome.exit && outcome.exit->signalled) {
    return {ScaleResult::kFailed, "VelkCons " + DescribeExit(*outcome.exit)};
  }
  if (!outcome.summary) return {ScaleResult::kFailed, outcome.summary_error};
  const RunSummary& summary = *outcome.summary;
  if (!summary.connected) return {ScaleResult::kUnreachable, "could not connect"};
  const int status = outcome.exit ? outcome.exit->code : summary.exit_status;
  if (status != 0) return {ScaleResult::kFailed, "VelkCons exit status " + std::to_string(status)};
  std::string failed;
  for (const SectionSummary& section : summary.sections) {
    if (section.failed) failed += (failed.empty() ? "" : ", ") + section.name;
  }
  if (!failed.empty()) return {ScaleResult::kFailed, failed + " failed"};
  return {ScaleResult::kOk, ""};
}

bool CouldNotConnect(const ScaleOutcome& outcome) {
  return outcome.started && !outcome.timed_out && !outcome.stopped && outcome.summary &&
         !outcome.summary->connected;
}

}  // namespace velk::fleet
