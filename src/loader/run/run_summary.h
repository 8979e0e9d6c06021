// The run summary that VELKCONS_SUMMARY=FILE asks for: a JSON object that a script reads in
// place of the console lines. docs/summary.md describes its fields.
#ifndef VELKCONS_LOADER_RUN_RUN_SUMMARY_H_
#define VELKCONS_LOADER_RUN_RUN_SUMMARY_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loader/frame/section_result.h"
#include "loader/run/section_preview.h"
#include "platform/file_system.h"
#include "platform/status.h"
#include "scalelink/link_figures.h"

namespace velk {

// How far the run had come when its summary was written.
enum class RunState {
  kRunning,      // under way; or ended without a word (SIGKILL, a power cut)
  kInterrupted,  // ended by SIGINT or SIGTERM (Ctrl+C)
  kEnded,        // ended by itself: `exit_status` says how
};

struct RunSummary {
  std::string host;     // the command line's host argument
  std::string address;  // its dotted IPv4 address; empty when it did not resolve
  std::string link;     // which scale link the run used; empty when none was created
  bool connected = false;
  // What the link saw of its connection, when it tells (link_figures.h).
  std::optional<LinkFigures> link_figures;
  RunState state = RunState::kEnded;
  int exit_status = 0;   // only once ended
  bool stopped = false;  // the run stopped after a failed section
  std::chrono::system_clock::time_point started_at;
  double seconds = 0;
  // The sections that the driver called, in run order.
  std::vector<SectionResult> sections;
  // "diff" for VelkCons --diff, which fills `diff` in place of `sections`; empty for a run.
  std::string mode;
  DiffResult diff;
};

// The summary as JSON text, one field a line.
std::string RunSummaryJson(const RunSummary& summary);

// Puts the JSON at `path` whole: written to a temporary file beside it and renamed over it, so
// that a reader never sees half a summary. Fails with the file system's reason after the path.
Status WriteRunSummary(FileSystem& files, const std::filesystem::path& path,
                       const RunSummary& summary);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_RUN_SUMMARY_H_
