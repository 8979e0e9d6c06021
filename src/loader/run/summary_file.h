// VELKCONS_SUMMARY over a whole run, so that what it holds is never taken for another run's: a
// summary of the run under way is put in place before the run touches the scale, the summary
// that SIGINT or SIGTERM leave ("interrupted") follows each step, and the run's last summary
// replaces both at its end. A run ended without a word (SIGKILL, a power cut) leaves "running".
#ifndef VELKCONS_LOADER_RUN_SUMMARY_FILE_H_
#define VELKCONS_LOADER_RUN_SUMMARY_FILE_H_

#include <filesystem>
#include <string>

#include "loader/run/run_summary.h"
#include "platform/env.h"
#include "platform/file_system.h"

namespace velk {

class SummaryFile {
 public:
  // `clock` is the run's, and `start` its reading as the run began: the summaries under way give
  // the time so far by it, as the last one does.
  SummaryFile(FileSystem& files, std::filesystem::path path, Env& clock, Env::SteadyTime start);

  const std::filesystem::path& path() const { return path_; }

  // The run is under way: its summary so far goes in place. A summary that cannot be written
  // here is said at the end, where it fails again.
  void Begin(const RunSummary& summary);
  // After each step of the run: the summary that a stop leaves.
  void Update(const RunSummary& summary);
  // The last summary, in place of the others; a failure says why it was not written. After Drop,
  // nothing is written and nothing fails.
  Status End(const RunSummary& summary);
  // Nothing more is written, at the end either: the path must not be touched.
  void Drop();
  bool dropped() const { return dropped_; }

 private:
  // A stop writes nothing from now on.
  void Disarm();
  // `summary` in `state`, with the time so far.
  std::string Json(RunSummary summary, RunState state) const;

  FileSystem& files_;
  std::filesystem::path path_;
  Env& clock_;
  Env::SteadyTime start_;
  bool armed_ = false;  // a stop writes the summary
  bool dropped_ = false;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_SUMMARY_FILE_H_
