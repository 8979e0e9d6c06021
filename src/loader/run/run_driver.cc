#include "loader/run/run_driver.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "loader/frame/section_frame.h"
#include "loader/run/check.h"
#include "loader/run/diff.h"
#include "loader/run/run_steps.h"
#include "loader/run/run_summary.h"
#include "loader/run/section_table.h"
#include "loader/run/summary_file.h"
#include "loader/run/usage.h"

namespace velk {

std::vector<Section> StandardSections() {
  std::vector<Section> sections;
  for (const SectionEntry& entry : SectionTable()) sections.push_back(entry.run);
  return sections;
}

namespace {

constexpr std::string_view kStrictExitMode = "strict";

// The connection-failure path: the box, and the end of the run with status 0. The link, if
// any, is neither closed nor released.
int ConnectionFailed(DriverEnvironment& env) {
  env.prompts.ShowMessage(kConnectFailedText);
  return 0;
}

// Takes the result of the section that just ran into the summary, with its outcome.
SectionResult& FinishSection(SectionContext& context, RunSummary& summary, bool cut_short) {
  SectionResult& result = summary.sections.emplace_back(std::move(context.result));
  context.result = SectionResult{};
  result.error_flag = context.flags.error_flag;
  result.failed = cut_short || result.error_flag != 0;
  if (std::optional<LinkFigures> figures = AskLinkFigures(context.link)) {
    summary.link_figures = figures;
  }
  return result;
}

// False, after saying why, when the command line or VELKCONS_EXIT cannot start a run.
bool CommandLineIsRun(const std::vector<std::string>& args, DriverEnvironment& env) {
  if (args.size() < 2 || args.size() > 4) {
    env.err << "Command line error.\n"
            << "VelkCons.exe: usage: VelkCons <host>; see VelkCons --help.\n"
            << std::flush;
    return false;
  }
  // No host name begins with "-": such a first argument is an option mistyped, not a scale.
  if (args[1].starts_with("-")) {
    env.err << "Command line error.\n"
            << "VelkCons.exe: \"" << args[1]
            << "\" is no option of VelkCons; see VelkCons --help.\n"
            << std::flush;
    return false;
  }
  if (!env.exit_mode.empty() && env.exit_mode != kStrictExitMode) {
    env.err << "VelkCons.exe: VELKCONS_EXIT is \"" << env.exit_mode
            << "\"; it takes only \"strict\", or is unset.\n"
            << std::flush;
    return false;
  }
  return true;
}

// The sections, one after another, from the connected link to the closed one; the run's exit
// status.
int RunSections(DriverEnvironment& env, SectionContext& context, RunSummary& summary,
                const std::function<void()>& progress) {
  RunFlags& flags = context.flags;
  // Our own code throws nothing; what the standard library may throw (std::bad_alloc, say) ends
  // the run here, the last guard before the program would end without a summary.
  try {
    for (const Section& section : env.sections) {
      section(context);
      if (flags.operator_ended) {
        FinishSection(context, summary, true);
        env.out.flush();
        env.err << "Abnormal program termination\n" << std::flush;
        return 3;
      }
      const SectionResult& result = FinishSection(context, summary, false);
      progress();
      if (result.ran) env.err << SectionSummaryLine(result) << "\n" << std::flush;
      if (flags.stop_on_error && flags.error_flag != 0) {
        env.out << "VelkCons.exe - error\n" << std::flush;
        summary.stopped = true;
        break;
      }
      flags.error_flag = 0;
    }
    if (!summary.stopped) env.out << "VelkCons.exe - end\n" << std::flush;
  } catch (const std::exception& e) {
    FinishSection(context, summary, true);
    env.out.flush();
    env.err << "VelkCons.exe: the run stopped on an unexpected error: " << e.what() << "\n"
            << std::flush;
    CloseLink(env);
    return 2;
  }
  CloseLink(env);
  return 0;
}

// The run from the banner to the closed link, in the component runtime from after the banner
// to its end, whichever way it ends; fills `summary` as it goes, and keeps `file` (when there is
// a summary) up to date with it.
int Run(const std::vector<std::string>& args, DriverEnvironment& env, RunSummary& summary,
        SummaryFile* file) {
  env.out << "VelkCons.exe ver. 1.1\n"
          << "VelkCons.exe has started...\n"
          << std::flush;
  const ComponentApartment apartment(env);
  env.scale_link = nullptr;
  if (!CommandLineIsRun(args, env)) return 1;
  summary.host = args[1];

  // Every file is named relative to the working directory: without one, nothing can be found,
  // and nothing may be written elsewhere.
  if (env.work_dir.empty()) {
    env.err << "VelkCons.exe: the working directory cannot be determined.\n" << std::flush;
    return 2;
  }
  if (file != nullptr) {
    if (!SummaryIsNoRunFile(env, *file)) return 2;
    file->Begin(summary);
  }
  auto progress = [&] {
    if (file != nullptr) file->Update(summary);
  };

  SayIfNoConfig(env);

  if (!ConnectLink(args[1], env, summary)) return ConnectionFailed(env);
  summary.connected = true;
  progress();

  RunFlags flags;
  SectionContext context{*env.scale_link, env.prompts, env.out,   env.err,          env.files,
                         env.work_dir,    flags,       env.sleep, env.show_progress};
  context.scale = args[1];
  context.diagnostics = env.diagnostics;
  return RunSections(env, context, summary, progress);
}

// The strict exit mode tells apart the ends that the default reports as 0.
int StrictStatus(const RunSummary& summary, int status) {
  if (status != 0) return status;
  if (!summary.connected) return kExitUnreachable;
  if (summary.stopped) return kExitStopped;
  bool any_ran = false;
  for (const SectionResult& section : summary.sections) {
    if (section.failed) return kExitSectionFailed;
    any_ran = any_ran || section.ran;
  }
  // A nightly job started in the wrong folder, or with every switch off, must not look done.
  return any_ran ? 0 : kExitNothingToDo;
}

}  // namespace

int RunDriver(const std::vector<std::string>& args, DriverEnvironment& env) {
  switch (InfoRequestOf(args)) {
    case InfoRequest::kHelp:
      WriteUsage(env.out);
      return CheckOutput(env, 0);
    case InfoRequest::kVersion:
      WriteVersion(env.out);
      return CheckOutput(env, 0);
    case InfoRequest::kCheck:
      return CheckOutput(env, RunCheck(args, env));
    case InfoRequest::kDiff:
      return RunDiff(args, env);
    case InfoRequest::kNone:
      break;
  }

  RunSummary summary;
  summary.started_at = env.system->WallNow();
  const auto start = env.system->Now();
  std::optional<SummaryFile> file;
  if (!env.summary_path.empty()) file.emplace(env.files, env.summary_path, *env.system, start);
  int status = CheckOutput(env, Run(args, env, summary, file ? &*file : nullptr));
  if (env.exit_mode == kStrictExitMode) status = StrictStatus(summary, status);
  // A run that would have ended well ends with 2, so that a script never reads an old summary
  // as this run's; any other status already says what went wrong.
  const bool written = EndSummary(env, file ? &*file : nullptr, summary, status, start);
  return !written && status == 0 ? 2 : status;
}

}  // namespace velk
