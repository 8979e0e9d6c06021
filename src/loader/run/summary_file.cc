#include "loader/run/summary_file.h"

#include <utility>

#include "platform/stop_signals.h"

namespace velk {

SummaryFile::SummaryFile(FileSystem& files, std::filesystem::path path)
    : files_(files), path_(std::move(path)) {}

std::string SummaryFile::Json(RunSummary summary, RunState state) const {
  summary.state = state;
  summary.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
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

bool SummaryFile::End(const RunSummary& summary, std::string* error) {
  Disarm();
  if (dropped_) return true;
  const Status written = WriteRunSummary(files_, path_, summary);
  if (!written.ok()) *error = written.Message();
  return written.ok();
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
