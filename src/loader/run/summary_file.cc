#include "loader/run/summary_file.h"

#include <utility>

#include "platform/stop_signals.h"

namespace velk {

SummaryFile::SummaryFile(FileSystem& files, std::filesystem::path path, Env& clock,
                         Env::SteadyTime start)
    : files_(files), path_(std::move(path)), clock_(clock), start_(start) {}

std::string SummaryFile::Json(RunSummary summary, RunState state) const {
  summary.state = state;
  summary.seconds = std::chrono::duration<double>(clock_.Now() - start_).count();
  return RunSummaryJson(summary);
}

void SummaryFile::Begin(const RunSummary& summary) {
  ReplaceFile(files_, path_, Json(summary, RunState::kRunning));
  Update(summary);
}

void SummaryFile::Update(const RunSummary& summary) {
  if (dropped_) return;
  ReplaceOnStop(path_, Json(summary, RunState::kInterrupted));
  armed_ = true;
}

Status SummaryFile::End(const RunSummary& summary) {
  Disarm();
  if (dropped_) return Status();
  return WriteRunSummary(files_, path_, summary);
}

void SummaryFile::Drop() {
  Disarm();
  dropped_ = true;
}

void SummaryFile::Disarm() {
  if (armed_) ReplaceOnStop({}, {});
  armed_ = false;
}

}  // namespace velk
