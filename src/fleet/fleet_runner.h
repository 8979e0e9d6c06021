// Runs VelkCons once for each scale of a fleet, several at once: each in the scale's folder,
// with the scale's port and a run summary, its output kept beside its files. A run that lasts
// too long is ended; a run that could not connect is started again after a pause, when asked;
// a stop request starts nothing more and ends the runs under way.
#ifndef VELKCONS_FLEET_FLEET_RUNNER_H_
#define VELKCONS_FLEET_FLEET_RUNNER_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "fleet/scale_outcome.h"
#include "platform/env.h"

namespace velk::fleet {

// What each run leaves in its scale's folder, replaced by the next run.
inline constexpr char kOutFile[] = "velkcons.out";
inline constexpr char kErrFile[] = "velkcons.err";
inline constexpr char kSummaryFile[] = "velkcons.summary.json";

struct RunOptions {
  std::string velkcons;  // the program
  // VELKSM_COMPONENT for every run when not empty: a path made absolute once, so that no run
  // loads code from its scale's folder.
  std::string component;
  int jobs = 8;  // runs at once
  std::optional<double> timeout_seconds;
  int retries = 0;  // further starts of a scale that could not be connected
  double retry_pause_seconds = 5;
  // After asking a run to end (a timeout, a stop), how long before it is killed.
  double grace_seconds = 5;
};

struct Progress {
  size_t total = 0;
  size_t done = 0;
  size_t running = 0;
  size_t failed = 0;  // done, and not ok
  double elapsed_seconds = 0;
};

// Called after every change and at least a few times a second.
using ProgressCallback = std::function<void(const Progress&)>;

// One outcome per scale, in the order of `scales`. Returns once every run has ended; after
// `stop` becomes true that takes at most the grace time. The runs are children of `env`, timed
// by its clock.
// Reads:  each run's summary and standard error, once it has ended (summary_reader.h,
//         run_errors.h).
// Writes: per start, in the scale's folder: removes the last summary, then the run writes
//         kOutFile, kErrFile and (VELKCONS_SUMMARY) kSummaryFile; no other file.
// Starts: `velkcons` with the scale's host, in its folder, with VELKCONS_SUMMARY, VELKSM_PORT
//         when the scale has a port, and VELKSM_COMPONENT when `component` is set; a run whose
//         summary says it could not connect starts again up to `retries` times, after the pause,
//         unless a stop came. A run past its timeout, or under way at a stop, is asked to end and
//         killed after the grace time.
// Fails:  a program that cannot start, a timeout, a stop or a failed run is the scale's outcome
//         (scale_outcome.h); nothing fails the call.
std::vector<ScaleOutcome> RunFleet(FileSystem& files, const std::vector<FleetScale>& scales,
                                   const RunOptions& options, const std::atomic<bool>& stop,
                                   const ProgressCallback& progress, Env& env = Env::Default());

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_RUNNER_H_
