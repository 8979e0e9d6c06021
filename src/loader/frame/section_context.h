// What a section works with: the scale link, the operator, the console, the file system, the
// working directory, the run's flags and the section's result. Sections are plain functions of
// this context.
#ifndef VELKCONS_LOADER_FRAME_SECTION_CONTEXT_H_
#define VELKCONS_LOADER_FRAME_SECTION_CONTEXT_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "loader/frame/operator_prompts.h"
#include "loader/frame/section_result.h"
#include "platform/file_system.h"
#include "scalelink/stream_diagnostics.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// How a section tells the driver its outcome.
struct RunFlags {
  // 0: the section that ran last did not fail.
  int32_t error_flag = 0;
  // The section that ran last read exactly "Stop" from its Errors key.
  bool stop_on_error = false;
  // The operator chose to end the program at a failed call (failed_call_reporter.h): the
  // section stopped where it was, with nothing more sent or written, and the driver ends the
  // run with "Abnormal program termination" and status 3, without closing the link.
  bool operator_ended = false;
};

struct SectionContext {
  ITVelkSM& link;
  OperatorPrompts& prompts;
  std::ostream& out;
  std::ostream& err;
  // Every file is reached through this.
  FileSystem& files;
  std::filesystem::path work_dir;
  RunFlags& flags;
  // Waits the given milliseconds; tests pass one that only records.
  std::function<void(int)> sleep;
  // Standard error is a terminal: long uploads may show a progress line there.
  bool show_progress = false;
  // What the section that runs now did; the driver starts each section with an empty one.
  SectionResult result = {};
  // The time of day, for what is named by its time; tests pass a fixed one.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  // The scale as the command line names it: what tells this scale's files from another's in a
  // folder they share.
  std::string scale = {};
  // The program's sink of the link's diagnostics, which keeps the reason of a failing call for
  // the message about it (transfer_outcome.h); null when the link tells none.
  StreamDiagnostics* diagnostics = nullptr;
};

using Section = std::function<void(SectionContext&)>;

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_SECTION_CONTEXT_H_
