// The program's one entry: --help, --version, --check (check.h) and --diff (diff.h), or the run:
// command line, host lookup, the one scale link, the four sections in their order with the stop
// test after each, the run summary, and the exit status.
#ifndef VELKCONS_LOADER_RUN_RUN_DRIVER_H_
#define VELKCONS_LOADER_RUN_RUN_DRIVER_H_

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "loader/frame/operator_prompts.h"
#include "loader/frame/section_context.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/status.h"
#include "scalelink/stream_diagnostics.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

struct DriverEnvironment {
  std::ostream& out;
  std::ostream& err;
  OperatorPrompts& prompts;
  FileSystem& files;
  std::filesystem::path work_dir;
  // Creates the scale-link instance and names it (`which`) for the run summary; a failure's
  // message says why.
  std::function<Status(ITVelkSM** link, std::string* which)> create_link;
  // Resolves a host name to a dotted IPv4 address; a failure's message says why.
  std::function<Status(const std::string& host, std::string* dotted)> resolve;
  std::function<void(int)> sleep;
  bool show_progress = false;
  // PluReport, PrintLabel, PLUData and Ingredient, in this order.
  std::vector<Section> sections;
  // VELKCONS_SUMMARY: where the run summary goes; empty for none.
  std::filesystem::path summary_path = {};
  // VELKCONS_EXIT: empty (unset) for the default exit statuses, "strict" for the statuses that
  // tell the ends apart (ExitMode).
  std::string exit_mode = {};
  // VELKSM_TRACE: the link's trace file, which the summary must not be; empty for none.
  std::filesystem::path trace_path = {};
  // The run's one scale link, held from creation to release. It stays set on the paths that end
  // the program without releasing it.
  ITVelkSM* scale_link = nullptr;
  // The component runtime of the thread (platform/component_runtime.h): entered after the
  // banner, before the link is created, and left once on every end of the run, after the link
  // is released where the run releases it.
  std::function<void()> enter_apartment = [] {};
  std::function<void()> leave_apartment = [] {};
  // The clocks that time the run and date its summary.
  Env* system = &Env::Default();
  // The sink handed to the link (create_link), which keeps the reason of a failing call for the
  // run's messages; null when the link tells none.
  StreamDiagnostics* diagnostics = nullptr;
};

// The sections of section_table.h, in run order.
std::vector<Section> StandardSections();

// The exit statuses that VELKCONS_EXIT=strict adds; by default each of these ends is 0.
inline constexpr int kExitUnreachable = 4;    // no link to the scale: no section ran
inline constexpr int kExitSectionFailed = 5;  // the run went through, and a section failed
inline constexpr int kExitStopped = 6;        // a failed section ended the run (Errors=Stop)
inline constexpr int kExitNothingToDo = 7;    // every section was off: nothing was loaded

// Runs the loader with the command line `args` (program name first); returns the exit status.
// `--help` and `--version` answer on standard output and return 0 (2 when it cannot be written);
// `--check` returns what RunCheck does (2 as well when standard output cannot be written): these
// three reach no scale and write no summary. `--diff` returns what RunDiff does (it connects,
// reads, and writes its own summary). None of them looks at VELKCONS_EXIT.
//
// A run returns 1 after a command-line error (an exit mode other than empty or "strict"
// included), 3 after the operator ended the program, 2 after an error that escaped a section,
// without a working directory, when standard output or the summary could not be written (in
// place of 0), or when `summary_path` names a file of the run (before the scale is touched);
// 0 otherwise (a failed connection too, after its message box), or with the strict exit mode
// 4, 5, 6 or 7 for the ends above.
//
// Writes: the banner and the sections' lines on standard output, one summary line per section
//         that ran on standard error; when `summary_path` is set, a summary of the run under way
//         in place from before the scale is touched (summary_file.h), and every end of a run
//         writes its summary there, but for a summary path that names a file of the run: that
//         is refused and never written.
// Sends:  through `create_link` the one link of the run, connected to the host; closed after the
//         sections and after an error that escaped one, not after a failed connection or the
//         operator's end (then `scale_link` stays set).
// REQUIRES: `sections`, `create_link`, `resolve` and `sleep` are set.
int RunDriver(const std::vector<std::string>& args, DriverEnvironment& env);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_RUN_DRIVER_H_
