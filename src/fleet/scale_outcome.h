// What became of one scale in a fleet run: what the runner saw of its VelkCons process, and the
// result the table shows for it.
#ifndef VELKCONS_FLEET_SCALE_OUTCOME_H_
#define VELKCONS_FLEET_SCALE_OUTCOME_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fleet/run_errors.h"
#include "fleet/summary_reader.h"
#include "platform/child_process.h"
#include "platform/status.h"

namespace velk::fleet {

enum class ScaleResult { kOk, kFailed, kUnreachable, kTimedOut, kStopped };

// "ok", "failed", "unreachable", "timed out", "stopped".
std::string_view ResultName(ScaleResult result);

// The last run of a scale (the one after the retries), as the runner saw it.
struct ScaleOutcome {
  int attempts = 0;
  bool started = false;
  Status start_error;  // why it could not be started
  std::optional<ChildExit> exit;
  bool timed_out = false;  // ended by the runner after --timeout
  bool stopped = false;    // ended, or never started, because the fleet run was stopped
  std::optional<RunSummary> summary;
  Status summary_error;  // why there is no summary
  RunErrors errors;      // what its standard error said
  double seconds = 0;    // the runs' time, all attempts together
  // Each output file of the run that was also kept as a dated copy, by name: the copy's path.
  std::map<std::string, std::string> copies;
};

struct Verdict {
  ScaleResult result = ScaleResult::kFailed;
  // Empty for ok; else what went wrong and, where VelkCons said it, why: "could not connect:
  // Connection refused", "PLUData failed: plufile.txt line 8: writing PLU 8 ...".
  std::string reason;
};

Verdict Judge(const ScaleOutcome& outcome);

// True when the run ended without a connection to the scale, so that no section ran: the one
// case that a retry may mend.
bool CouldNotConnect(const ScaleOutcome& outcome);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_SCALE_OUTCOME_H_
