#include "fleet/velkfleet_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/failure_command.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_overlap.h"
#include "fleet/fleet_progress.h"
#include "fleet/fleet_report.h"
#include "fleet/fleet_runner.h"
#include "fleet/run_archive.h"
#include "fleet/status_page.h"
#include "fleet/status_page_file.h"
#include "platform/child_process.h"
#include "platform/code_file.h"
#include "platform/dated_copies.h"
#include "platform/file_system.h"
#include "platform/host_lookup.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/utc_time.h"
#include "velk_version.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string fleet_file;
  // FLEETFILE and --json from the working directory, made absolute before any scale runs.
  fs::path fleet_path;
  fs::path json_path;
  RunOptions run;
  std::string only;
  std::string json;
  std::string keep = "30";
  std::string on_failure;
  std::string velkcons;  // as named; run.velkcons is the one found
  bool version = false;
  std::string status_page;
  std::string status_from;
  size_t status_nights = kDefaultStatusNights;
};

// Returns the exit status, so that a caller can print and leave in one statement.
int Usage(std::ostream& err, const std::string& message) {
  err << "velkfleet: " << message << std::endl;
  return kExitUsage;
}

// A number of seconds from `least` (itself only when `least_too`) to `most`. NaN and the infinities
// are no number of seconds: a comparison with NaN is always false, so a range alone lets it pass.
CLI::Validator Seconds(double least, bool least_too, double most, const std::string& what) {
  // CLI11 takes an empty string from a validator as acceptance and any other text as the error
  // message. With `least` 0, the text "0" passes for --retry-pause, where `least_too` is true, and
  // is refused for --timeout.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < least ||
            (value == least && !least_too) || value > most) {
          return text + " is not " + what;
        }
        return {};
      },
      what);
}

// The scales that --only names, in the fleet file's order; a failure names the unknown ones.
Status Select(const std::string& only, std::vector<FleetScale>* scales) {
  if (only.empty()) return Status();
  std::set<std::string> wanted;
  std::istringstream names(only);
  for (std::string name; std::getline(names, name, ',');) {
    // Blanks around a name do not count, as in the fleet file.
    const size_t begin = name.find_first_not_of(" \t");
    if (begin != std::string::npos) {
      wanted.insert(name.substr(begin, name.find_last_not_of(" \t") - begin + 1));
    }
  }
  std::vector<FleetScale> picked;
  for (FleetScale& scale : *scales) {
    if (wanted.erase(scale.name) > 0) picked.push_back(std::move(scale));
  }
  std::string unknown;
  for (const std::string& name : wanted) {
    unknown +=
        (unknown.empty() ? "--only names scales the fleet file does not hold: " : ", ") + name;
  }
  *scales = std::move(picked);
  return unknown.empty() ? Status() : Status::Invalid(unknown);
}

// `named` from the working directory. std::filesystem throws where that folder is gone (removed
// under velkfleet); here that is a failure to report before anything runs.
Status Absolute(const std::string& named, fs::path* path) {
  std::error_code error;
  *path = fs::absolute(Utf8Path(named), error);
  return Status::Error("the working directory cannot be determined", error);
}

// The VelkCons to start: the one named, or the one beside this program.
Status FindVelkCons(const std::string& named, std::string* program) {
  fs::path path = Utf8Path(ExecutablePath()).parent_path() / ProgramFileName("VelkCons");
  const Status status = named.empty() ? Status() : Absolute(named, &path);
  *program = PathText(path);
  return status;
}

// VELKSM_COMPONENT for the runs: a relative path is taken against this program's working
// directory, once, as each run would otherwise take it against its scale's folder (and VelkCons
// refuses it). Anything else is left as it is, and inherited: `component` stays empty.
Status ComponentForRuns(std::string* component) {
  const char* named = std::getenv("VELKSM_COMPONENT");
  if (named == nullptr || !IsRelativeCodePath(named)) return Status();
  fs::path path;
  const Status status = Absolute(named, &path);
  *component = PathText(path);
  return status;
}

// Keeps each scale's output of this run as dated copies beside it, as `bound` bounds them. A
// scale that was not started has no output of this run.
void KeepRuns(FileSystem& files, FleetReport& report, const CopyBound& bound, std::ostream& err) {
  for (size_t i = 0; i < report.scales.size(); ++i) {
    ScaleOutcome& outcome = report.outcomes[i];
    if (!outcome.started) continue;
    const Status kept =
        KeepRunFiles(files, report.scales[i].folder, {kOutFile, kErrFile, kSummaryFile}, bound,
                     report.started, &outcome.copies);
    if (!kept.ok()) err << "velkfleet: " << report.scales[i].name << ": " << kept.Message() << '\n';
  }
}

// The command line into `options`: an exit status when the program ends here (--help, --version,
// a usage error), nothing when it goes on.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Options* options,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app(
      "velkfleet: runs VelkCons for every scale of a fleet file, several at once, and "
      "ends with a table of what each scale did",
      "velkfleet");
  app.add_option("FLEETFILE", options->fleet_file, "name;host;port;folder; one scale a line")
      ->required();
  app.footer(
      "Exit status: 0 every scale ok, 1 a scale not ok or the JSON result not written, 2 usage "
      "error or an error in the fleet file (nothing was run).\nManual page: velkfleet(1).");
  app.add_option("-j,--jobs", options->run.jobs, "runs at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 4096));
  app.add_option("--timeout", options->run.timeout_seconds, "seconds a scale's run may last")
      ->check(Seconds(0, false, std::numeric_limits<double>::max(),
                      "a number of seconds greater than 0"));
  app.add_option("--retries", options->run.retries,
                 "starts again of a scale that could not be connected")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  app.add_option("--retry-pause", options->run.retry_pause_seconds, "seconds before a retry")
      ->capture_default_str()
      ->check(Seconds(0, true, 3600, "a number of seconds from 0 to 3600"));
  app.add_option("--only", options->only, "the scales to run, by name, separated by commas");
  app.add_option("--json", options->json,
                 "write the whole result as JSON to FILE, and keep it as a dated copy beside it");
  app.add_option("--keep", options->keep,
                 "dated copies of each output kept: the newest N, or Nd: those of the last N "
                 "days; 0: all")
      ->capture_default_str();
  app.add_option("--on-failure", options->on_failure,
                 "when a scale is not ok, run CMD (a program's path and its arguments) at the "
                 "end, with the JSON's dated copy as its last argument and the table on its input");
  app.add_option("--velkcons", options->velkcons,
                 "the VelkCons program (default: beside velkfleet)");
  app.add_flag("--version", options->version, "print the version and exit");
  app.add_option("--status-page", options->status_page,
                 "at the end, write an HTML status page of the last nights to this file (from "
                 "--json's result and its dated copies)");
  app.add_option("--status-nights", options->status_nights, "the nights the status page shows")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--status-from", options->status_from,
                 "run no scale: write the --status-page from this JSON result and its dated copies "
                 "alone");
  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError&) {
    // Only FLEETFILE is required; --version and --status-from need none, and a missing one
    // keeps its message.
    if (!options->version && options->status_from.empty()) {
      return Usage(err, "no fleet file given (see --help)");
    }
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return status == 0 ? 0 : kExitUsage;
  }
  return std::nullopt;
}

// --keep and --on-failure, checked before anything runs.
std::optional<int> ParseKeepAndOnFailure(const Options& options, CopyBound* keep,
                                         FailureCommand* on_failure, std::ostream& err) {
  const std::optional<CopyBound> bound = ParseCopyBound(options.keep);
  if (!bound) {
    return Usage(err, "--keep " + options.keep + ": expected N copies or Nd days, up to 999999");
  }
  *keep = *bound;
  if (options.on_failure.empty()) return std::nullopt;
  if (const Status split = SplitCommand(options.on_failure, &on_failure->words); !split.ok()) {
    return Usage(err, split.Within("--on-failure").Message());
  }
  if (!IsProgramFile(on_failure->words.front())) {
    return Usage(err, "--on-failure: cannot run " + on_failure->words.front() +
                          " (the first word names a program by its path)");
  }
  return std::nullopt;
}

// The scales to run from the fleet file, --only, their folders and what they share; every error
// of the file is told, and then nothing runs.
std::optional<int> ReadScales(FileSystem& files, const Options& options, FleetFile* file,
                              std::ostream& err) {
  *file = ReadFleetFile(files, options.fleet_file);
  if (file->errors.empty()) {
    if (const Status selected = Select(options.only, &file->scales); !selected.ok()) {
      return Usage(err, selected.Message());
    }
  }
  std::vector<FleetScale> present;
  for (const FleetScale& scale : file->scales) {
    FileInfo info;
    if (!files.Stat(Utf8Path(scale.folder), &info).ok() || info.kind != FileKind::kFolder) {
      file->errors.push_back({scale.line, "the folder " + scale.folder + " does not exist"});
    } else {
      present.push_back(scale);
    }
  }
  for (FleetFileError& shared :
       FindOverlaps(files, present, DefaultPort(std::getenv("VELKSM_PORT")), ResolveIPv4)) {
    file->errors.push_back(std::move(shared));
  }
  std::stable_sort(
      file->errors.begin(), file->errors.end(),
      [](const FleetFileError& a, const FleetFileError& b) { return a.line < b.line; });
  if (file->errors.empty()) return std::nullopt;
  for (const FleetFileError& bad : file->errors) {
    err << "velkfleet: " << DescribeError(options.fleet_file, bad) << '\n';
  }
  err << "velkfleet: nothing was run" << std::endl;
  return kExitUsage;
}

// The paths from the working directory made absolute, the folder of --json and the programs to
// start, checked before any scale runs.
std::optional<int> CheckPrograms(FileSystem& files, Options* options, std::ostream& err) {
  Status found = Absolute(options->fleet_file, &options->fleet_path);
  if (found.ok() && !options->json.empty()) found = Absolute(options->json, &options->json_path);
  if (found.ok()) found = FindVelkCons(options->velkcons, &options->run.velkcons);
  if (found.ok()) found = ComponentForRuns(&options->run.component);
  if (!found.ok()) return Usage(err, found.Message() + "; nothing was run");
  if (!options->json.empty()) {
    // The result and its dated copies go beside FILE: a folder that is not there would lose
    // them after every scale has run.
    const fs::path folder = options->json_path.parent_path();
    FileInfo info;
    if (!files.Stat(folder, &info).ok() || info.kind != FileKind::kFolder) {
      return Usage(err, "--json " + options->json + ": the folder " + PathText(folder) +
                            " does not exist; nothing was run");
    }
  }
  if (!IsProgramFile(options->run.velkcons)) {
    return Usage(err, "cannot run " + options->run.velkcons + " (--velkcons names VelkCons)");
  }
  return std::nullopt;
}

// Runs every scale, keeps each one's output, and prints the table, which it also gives back.
std::string RunScales(Env& env, FileSystem& files, const Options& options, const CopyBound& keep,
                      FleetFile& file, const std::atomic<bool>& stop, FleetReport* report,
                      std::ostream& out, std::ostream& err) {
  report->fleet_file = PathText(options.fleet_path);
  report->started = env.WallNow();
  FleetProgress progress(err, StderrIsTerminal());
  const auto begin = env.Now();
  report->outcomes = RunFleet(files, file.scales, options.run, stop,
                              [&progress](const Progress& now) { progress.Show(now); });
  progress.Clear();
  report->seconds = std::chrono::duration<double>(env.Now() - begin).count();
  report->stopped = stop;
  report->scales = std::move(file.scales);
  KeepRuns(files, *report, keep, err);
  std::ostringstream table;
  WriteTable(*report, table);
  out << table.str() << std::flush;
  return table.str();
}

// The JSON result, kept as a dated copy that the failure command is given; false when it was not
// written.
bool WriteResult(FileSystem& files, const Options& options, const CopyBound& keep,
                 const FleetReport& report, FailureCommand* on_failure, std::ostream& err) {
  const Status written =
      ReplaceFile(files, Utf8Path(options.json), ReportJson(report)).Within(options.json);
  if (!written.ok()) {
    err << "velkfleet: the JSON result was not written: " << written.Message() << std::endl;
    return false;
  }
  const fs::path& json = options.json_path;
  std::map<std::string, std::string> copies;
  const Status kept = KeepRunFiles(files, PathText(json.parent_path()), {PathText(json.filename())},
                                   keep, report.started, &copies);
  if (!kept.ok()) err << "velkfleet: the JSON result: " << kept.Message() << std::endl;
  on_failure->json_path = copies.empty() ? PathText(json) : copies.begin()->second;
  return true;
}

}  // namespace

int VelkfleetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  Env& env) {
  Options options;
  if (const std::optional<int> status = ParseCommandLine(argc, argv, &options, out, err)) {
    return *status;
  }
  if (options.version) {
    out << "velkfleet " << kVelkVersion << std::endl;
    return 0;
  }
  if (!options.status_from.empty()) {
    if (options.status_page.empty()) return Usage(err, "--status-from needs --status-page FILE");
    if (!options.fleet_file.empty()) return Usage(err, "--status-from runs no scale: no FLEETFILE");
    const Status page =
        WriteStatusPage(FileSystem::Default(), {options.status_from, {}, options.status_nights},
                        options.status_page, err);
    if (!page.ok()) err << "velkfleet: " << page.Message() << std::endl;
    return page.ok() ? 0 : kExitNotOk;
  }
  if (options.fleet_file.empty()) return Usage(err, "no fleet file given (see --help)");
  CopyBound keep;
  FailureCommand on_failure;
  FileSystem& files = FileSystem::Default();
  FleetFile file;
  std::optional<int> refused = ParseKeepAndOnFailure(options, &keep, &on_failure, err);
  if (!refused) refused = ReadScales(files, options, &file, err);
  if (!refused) refused = CheckPrograms(files, &options, err);
  if (refused) return *refused;

  FleetReport report;
  const std::atomic<bool>& stop = StopOnSignals();
  const std::string table = RunScales(env, files, options, keep, file, stop, &report, out, err);
  int status = AllOk(report) ? 0 : kExitNotOk;
  if (!options.json.empty() && !WriteResult(files, options, keep, report, &on_failure, err)) {
    status = kExitNotOk;
  }
  if (!options.status_page.empty()) {
    const Status page = WriteStatusPage(
        files, {options.json, ReportJson(report), options.status_nights}, options.status_page, err);
    if (!page.ok()) {
      err << "velkfleet: " << page.Message() << std::endl;
      status = kExitNotOk;
    }
  }
  if (status != 0 && !on_failure.words.empty()) {
    on_failure.input = table;
    RunFailureCommand(on_failure, stop, err);
  }
  return status;
}

}  // namespace velk::fleet
