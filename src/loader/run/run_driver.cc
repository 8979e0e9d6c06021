#include "loader/run/run_driver.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/section_frame.h"
#include "loader/frame/transfer_outcome.h"
#include "loader/ingredient/ingredient_section.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/plu_report/plu_report_section.h"
#include "loader/print_label/print_label_section.h"
#include "loader/run/run_files.h"
#include "loader/run/run_summary.h"
#include "loader/run/summary_file.h"
#include "loader/run/usage.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "scalelink/link_error_info.h"

namespace velk {

std::vector<Section> StandardSections() {
  return {PluReportSection, PrintLabelSection, PluDataSection, IngredientSection};
}

namespace {

constexpr std::string_view kStrictExitMode = "strict";

// The connection-failure path: the box, and the end of the run with status 0. The link, if
// any, is neither closed nor released.
int ConnectionFailed(DriverEnvironment& env) {
  env.prompts.ShowMessage(kConnectFailedText);
  env.leave_apartment();
  return 0;
}

void CloseLink(DriverEnvironment& env) {
  env.scale_link->set_Connected(kOleFalse);
  env.scale_link->Release();
  env.scale_link = nullptr;
  env.leave_apartment();
}

// Takes the result of the section that just ran into the summary, with its outcome.
SectionResult& FinishSection(SectionContext& context, RunSummary& summary, bool cut_short) {
  SectionResult& result = summary.sections.emplace_back(std::move(context.result));
  context.result = SectionResult{};
  result.error_flag = context.flags.error_flag;
  result.failed = cut_short || result.error_flag != 0;
  return result;
}

// The summary is none of the run's files, or the run goes no further: put over the report, it
// would take the place of the totals after the scale has cleared them.
bool SummaryIsNoRunFile(DriverEnvironment& env, SummaryFile& file) {
  const std::optional<RunFile> clash =
      FileNamedBy(RunFiles(env.files, env.work_dir, env.trace_path), env.work_dir, file.path());
  if (!clash) return true;
  env.err << "VelkCons.exe: VELKCONS_SUMMARY names " << clash->what << " of this run ("
          << PathText(clash->path) << "); nothing was done.\n"
          << std::flush;
  file.Drop();
  return false;
}

// The run from the banner to the closed link; fills `summary` as it goes, and keeps `file` (when
// there is a summary) up to date with it.
int Run(const std::vector<std::string>& args, DriverEnvironment& env, RunSummary& summary,
        SummaryFile* file) {
  env.out << "VelkCons.exe ver. 1.1\n"
          << "VelkCons.exe has started...\n"
          << std::flush;
  env.enter_apartment();
  env.scale_link = nullptr;
  if (args.size() < 2 || args.size() > 4) {
    env.err << "Command line error.\n"
            << "VelkCons.exe: usage: VelkCons <host>; see VelkCons --help.\n"
            << std::flush;
    return 1;
  }
  // No host name begins with "-": such a first argument is an option mistyped, not a scale.
  if (args[1].starts_with("-")) {
    env.err << "Command line error.\n"
            << "VelkCons.exe: \"" << args[1]
            << "\" is no option of VelkCons; see VelkCons --help.\n"
            << std::flush;
    return 1;
  }
  if (!env.exit_mode.empty() && env.exit_mode != kStrictExitMode) {
    env.err << "VelkCons.exe: VELKCONS_EXIT is \"" << env.exit_mode
            << "\"; it takes only \"strict\", or is unset.\n"
            << std::flush;
    return 1;
  }
  summary.host = args[1];

  // Every file is named relative to the working directory: without one, nothing can be found,
  // and nothing may be written elsewhere.
  if (env.work_dir.empty()) {
    env.err << "VelkCons.exe: the working directory cannot be determined.\n" << std::flush;
    env.leave_apartment();
    return 2;
  }
  if (file != nullptr) {
    if (!SummaryIsNoRunFile(env, *file)) return 2;
    file->Begin(summary);
  }
  auto progress = [&] {
    if (file != nullptr) file->Update(summary);
  };

  // Without VelkCons.ini the run connects and ends as the file rules say, every section off; a
  // newcomer who started it in the wrong folder learns why nothing happened.
  if (const std::filesystem::path config = JoinWorkPath(env.work_dir, kConfigFileName);
      !FileExists(env.files, config)) {
    env.err << "VelkCons.exe: no VelkCons.ini in " << PathText(env.work_dir)
            << "; every section is off.\n"
            << std::flush;
  }

  HRESULT created = env.create_link(&env.scale_link, &summary.link);
  if (created < 0 || env.scale_link == nullptr) {
    const std::string why = TakeLinkErrorInfo();
    env.err << "VelkCons.exe: cannot create the scale link: "
            << (why.empty() ? DescribeStatus(created) : why) << "\n"
            << std::flush;
    env.scale_link = nullptr;
    return ConnectionFailed(env);
  }

  const std::string& host = args[1];
  std::string dotted;
  std::string error;
  if (!env.resolve(host, &dotted, &error)) {
    env.err << "VelkCons.exe: " << error << "\n" << std::flush;
    return ConnectionFailed(env);
  }
  summary.address = dotted;
  env.scale_link->set_IPAddress(Utf8ToUtf16(dotted));
  if (const HRESULT connected = env.scale_link->set_Connected(kOleTrue); connected != 0) {
    // The box says only that the scale cannot be reached; this line says where and why.
    const std::string why = TakeLinkErrorInfo();
    env.err << "VelkCons.exe: cannot connect to the scale at "
            << (why.empty() ? dotted + ": " + DescribeStatus(connected) : why) << "\n"
            << std::flush;
    return ConnectionFailed(env);
  }
  summary.connected = true;
  progress();

  RunFlags flags;
  SectionContext context{*env.scale_link, env.prompts, env.out,   env.err,          env.files,
                         env.work_dir,    flags,       env.sleep, env.show_progress};
  try {
    for (const Section& section : env.sections) {
      section(context);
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
  } catch (const AbnormalTermination&) {
    FinishSection(context, summary, true);
    env.out.flush();
    env.err << "Abnormal program termination\n" << std::flush;
    return 3;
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

// The strict exit mode tells apart the ends that the default reports as 0.
int StrictStatus(const RunSummary& summary, int status) {
  if (status != 0) return status;
  if (!summary.connected) return kExitUnreachable;
  if (summary.stopped) return kExitStopped;
  for (const SectionResult& section : summary.sections) {
    if (section.failed) return kExitSectionFailed;
  }
  return 0;
}

// A script that looks for "VelkCons.exe - error" sees nothing when standard output cannot be
// written (a full disk, a closed pipe): such a run must not end as a success.
int CheckOutput(DriverEnvironment& env, int status) {
  env.out.flush();
  if (env.out) return status;
  env.err << "VelkCons.exe: standard output could not be written; its lines are lost.\n"
          << std::flush;
  return status == 0 ? 2 : status;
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
    case InfoRequest::kNone:
      break;
  }

  RunSummary summary;
  summary.started_at = std::chrono::system_clock::now();
  const auto start = std::chrono::steady_clock::now();
  std::optional<SummaryFile> file;
  if (!env.summary_path.empty()) file.emplace(env.files, env.summary_path);
  int status = CheckOutput(env, Run(args, env, summary, file ? &*file : nullptr));
  if (env.exit_mode == kStrictExitMode) status = StrictStatus(summary, status);
  summary.exit_status = status;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!file) return status;
  std::string error;
  if (!file->End(summary, &error)) {
    env.err << "VelkCons.exe: the run summary was not written: " << error << "\n" << std::flush;
    if (status == 0) status = 2;
  }
  return status;
}

}  // namespace velk
