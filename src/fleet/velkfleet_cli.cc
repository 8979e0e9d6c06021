#include "fleet/velkfleet_cli.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/failure_command.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_progress.h"
#include "fleet/fleet_report.h"
#include "fleet/fleet_runner.h"
#include "fleet/run_archive.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/utc_time.h"
#include "velk_version.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string fleet_file;
  RunOptions run;
  std::string only;
  std::string json;
  std::string keep = "30";
  std::string on_failure;
  bool version = false;
};

int Usage(std::ostream& err, const std::string& message) {
  err << "velkfleet: " << message << std::endl;
  return kExitUsage;
}

// The scales that --only names, in the fleet file's order; false after naming the unknown ones.
bool Select(const std::string& only, std::vector<FleetScale>* scales, std::string* error) {
  if (only.empty()) return true;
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
  for (const std::string& name : wanted) {
    *error += (error->empty() ? "--only names scales the fleet file does not hold: " : ", ") + name;
  }
  *scales = std::move(picked);
  return error->empty();
}

// The VelkCons to start: the one named, or the one beside this program.
std::string FindVelkCons(const std::string& named) {
  if (!named.empty()) return fs::absolute(named).string();
  const fs::path self(ExecutablePath());
  return (self.parent_path() / ProgramFileName("VelkCons")).string();
}

// Keeps each scale's output of this run under the run's stamp, as `rule` bounds it. A scale
// that was not started has no output of this run.
void KeepRuns(FileSystem& files, FleetReport& report, const KeepRule& rule, std::ostream& err) {
  const std::vector<std::string> names = {kOutFile, kErrFile, kSummaryFile};
  for (size_t i = 0; i < report.scales.size(); ++i) {
    ScaleOutcome& outcome = report.outcomes[i];
    if (!outcome.started) continue;
    std::string error;
    if (KeepRun(files, report.scales[i].folder, names, rule, report.stamp, &error)) {
      outcome.kept = !rule.none();
    } else {
      err << "velkfleet: " << report.scales[i].name << ": this run's output was not kept: " << error
          << '\n';
    }
  }
  if (rule.none()) report.stamp.clear();
}

// Removes the JSON results of runs that `rule` no longer keeps, when the file name holds {date}
// (`pattern`, written as `path`).
void KeepJsonRuns(FileSystem& files, const std::string& pattern, const std::string& path,
                  const KeepRule& rule, const std::string& stamp, std::ostream& err) {
  const std::optional<DatedName> dated = DatedNameOfPattern(fs::path(pattern).filename().string());
  if (!dated) return;
  const fs::path written(path);
  const std::string folder = written.has_parent_path() ? written.parent_path().string() : ".";
  const FileStatus removed = RemoveOldRuns(files, folder, {*dated}, rule, stamp);
  if (!removed.ok()) {
    err << "velkfleet: older JSON results were not removed: " << folder << ": " << removed.Message()
        << '\n';
  }
}

// Puts the JSON result in place whole.
bool WriteJson(FileSystem& files, const std::string& path, const std::string& text,
               std::string* error) {
  const FileStatus status = ReplaceFile(files, path, text);
  if (!status.ok()) *error = path + ": " + status.Message();
  return status.ok();
}

}  // namespace

int VelkfleetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "velkfleet: runs VelkCons for every scale of a fleet file, several at once, and "
      "ends with a table of what each scale did",
      "velkfleet");
  Options options;
  app.add_option("FLEETFILE", options.fleet_file, "name;host;port;folder; one scale a line");
  app.add_option("-j,--jobs", options.run.jobs, "runs at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 4096));
  app.add_option("--timeout", options.run.timeout_seconds, "seconds a scale's run may last")
      ->check(CLI::PositiveNumber);
  app.add_option("--retries", options.run.retries,
                 "starts again of a scale that could not be connected")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  app.add_option("--retry-pause", options.run.retry_pause_seconds, "seconds before a retry")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 3600.0));
  app.add_option("--only", options.only, "the scales to run, by name, separated by commas");
  app.add_option("--json", options.json,
                 "write the whole result as JSON to FILE; {date} in FILE is the run's start");
  app.add_option("--keep", options.keep,
                 "dated copies of the runs' output kept: the last N runs, or Nd: those of the "
                 "last N days; 0: none")
      ->capture_default_str();
  app.add_option("--on-failure", options.on_failure,
                 "at the end, when a scale is not ok, run CMD (a program and its arguments) with "
                 "the JSON file's path as its last argument and the table on its input");
  std::string velkcons;
  app.add_option("--velkcons", velkcons, "the VelkCons program (default: beside velkfleet)");
  app.add_flag("--version", options.version, "print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return status == 0 ? 0 : kExitUsage;
  }
  if (options.version) {
    out << "velkfleet " << kVelkVersion << std::endl;
    return 0;
  }
  if (options.fleet_file.empty()) return Usage(err, "no fleet file given (see --help)");
  KeepRule keep;
  if (!ParseKeepRule(options.keep, &keep)) {
    return Usage(err, "--keep " + options.keep + ": expected N runs or Nd days, up to " +
                          std::to_string(kMaxKeep));
  }
  FailureCommand on_failure;
  if (!options.on_failure.empty()) {
    std::string why;
    if (!SplitCommand(options.on_failure, &on_failure.words, &why)) {
      return Usage(err, "--on-failure: " + why);
    }
    if (!IsProgramFile(on_failure.words.front())) {
      return Usage(err, "--on-failure: cannot run " + on_failure.words.front() +
                            " (the first word names a program by its path)");
    }
  }

  FileSystem& files = FileSystem::Default();
  FleetFile file = ReadFleetFile(files, options.fleet_file);
  std::string error;
  if (file.errors.empty() && !Select(options.only, &file.scales, &error)) {
    return Usage(err, error);
  }
  for (const FleetScale& scale : file.scales) {
    FileInfo info;
    if (!files.Stat(scale.folder, &info).ok() || info.kind != FileKind::kFolder) {
      file.errors.push_back({scale.line, "the folder " + scale.folder + " does not exist"});
    }
  }
  if (!file.errors.empty()) {
    for (const FleetFileError& bad : file.errors) {
      err << "velkfleet: " << DescribeError(options.fleet_file, bad) << '\n';
    }
    err << "velkfleet: nothing was run" << std::endl;
    return kExitUsage;
  }
  options.run.velkcons = FindVelkCons(velkcons);
  if (!IsProgramFile(options.run.velkcons)) {
    return Usage(err, "cannot run " + options.run.velkcons + " (--velkcons names VelkCons)");
  }

  FleetReport report;
  report.fleet_file = fs::absolute(options.fleet_file).string();
  const SystemTime started = std::chrono::system_clock::now();
  report.started_at = IsoUtcTime(started);
  report.stamp = UtcStamp(started);
  const std::string stamp = report.stamp;
  const std::atomic<bool>& stop = StopOnSignals();
  FleetProgress progress(err, StderrIsTerminal());
  const auto begin = std::chrono::steady_clock::now();
  report.outcomes = RunFleet(files, file.scales, options.run, stop,
                             [&progress](const Progress& now) { progress.Show(now); });
  progress.Clear();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  report.stopped = stop;
  report.scales = std::move(file.scales);
  KeepRuns(files, report, keep, err);
  std::ostringstream table;
  WriteTable(report, table);
  out << table.str() << std::flush;
  int status = AllOk(report) ? 0 : kExitNotOk;
  if (!options.json.empty()) {
    const std::string json_path = WithStamp(options.json, stamp);
    if (WriteJson(files, json_path, ReportJson(report), &error)) {
      on_failure.json_path = fs::absolute(json_path).string();
      KeepJsonRuns(files, options.json, json_path, keep, stamp, err);
    } else {
      err << "velkfleet: the JSON result was not written: " << error << std::endl;
      status = kExitNotOk;
    }
  }
  if (status != 0 && !on_failure.words.empty()) {
    on_failure.input = table.str();
    RunFailureCommand(on_failure, stop, err);
  }
  return status;
}

}  // namespace velk::fleet
