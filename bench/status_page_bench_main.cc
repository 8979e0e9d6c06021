// velk_status_page_bench: the size of velkfleet's status page and the time to write it for a
// chain's fleet: 30 nights of JSON results of 10,000 scales each, as `velkfleet --json` keeps
// them, then `velkfleet --status-from` over them. Prints the results' size, the page's size, the
// command's wall and CPU time and peak memory, the page's making alone (in this process), and,
// where Chromium is found, the time it takes to load and render the page. Two fleets: a usual
// night (2% of the scales failed, 1% unreachable) and the worst the page bounds (every scale
// failed every night, each with a cause of its own, longer than the page shows).
//
//   velk_status_page_bench [--scales 10000] [--nights 30] [--work DIR] [--keep]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/fleet_history.h"
#include "fleet/status_page.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "testing/e2e/headless_chromium.h"

namespace velk::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

struct Options {
  int scales = 10000;
  int nights = 30;
  std::string work;
  bool keep = false;
};

// "2026-12-01T01:30:00Z" and the dated copy's stamp "2026-12-01T013000Z" of night `night`.
std::string Stamp(int night, bool for_file) {
  char text[32];
  const int day = night % 28 + 1, month = night / 28 % 12 + 1;
  std::snprintf(text, sizeof text, for_file ? "2026-%02d-%02dT013000Z" : "2026-%02d-%02dT01:30:00Z",
                month, day);
  return text;
}

// One night's result, as ReportJson writes it, with a VelkCons summary in each row.
std::string NightJson(int night, int scales, bool worst) {
  Json rows = Json::array();
  for (int i = 0; i < scales; ++i) {
    const std::string name = "store" + std::to_string(i / 10) + "-scale" + std::to_string(i % 10);
    const int draw = (i * 7919 + night * 104729) % 100;
    const bool failed = worst || draw < 2;
    const bool unreachable = !worst && draw == 2;
    const std::string folder = "/srv/velkfleet/stores/" + name;
    Json row;
    row["name"] = name;
    row["host"] = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) +
                  "." + std::to_string(i % 256);
    row["port"] = nullptr;
    row["folder"] = folder;
    row["line"] = i + 2;
    row["result"] = failed ? "failed" : unreachable ? "unreachable" : "ok";
    std::string reason;
    if (worst) {
      reason = "PLUData failed: ..\\plufile.txt line " + std::to_string(night * scales + i) +
               ": writing PLU into the scale failed (status 0x80040212, result -102: connection "
               "lost) " +
               std::string(400, 'x');
    } else if (failed) {
      reason =
          "PLUData failed: ..\\plufile.txt line 8: writing PLU 8 into the scale failed "
          "(status 0x00000000, result -1: refused by the scale)";
    } else if (unreachable) {
      reason = "could not connect: Connection refused";
    }
    row["reason"] = reason;
    row["attempts"] = 1;
    row["exit_status"] = failed ? 5 : unreachable ? 4 : 0;
    row["signal"] = nullptr;
    row["seconds"] = 41.7;
    row["plus_written"] = unreachable ? Json(nullptr) : Json(failed ? 9871 : 10000);
    row["plus_failed"] = unreachable ? Json(nullptr) : Json(failed ? 129 : 0);
    row["ingredient_lines"] = nullptr;
    row["totals_lines"] = unreachable ? Json(nullptr) : Json(2417);
    row["command_38_sent"] = unreachable ? Json(nullptr) : Json(true);
    const std::string stamp = Stamp(night, true);
    row["output"] = {{"out", folder + "/velkcons-" + stamp + ".out"},
                     {"err", folder + "/velkcons-" + stamp + ".err"},
                     {"summary", folder + "/velkcons.summary-" + stamp + ".json"}};
    Json totals = {
        {"name", "PluReport"}, {"ran", true}, {"plus_downloaded", 2417}, {"command_38_sent", true}};
    Json plus = {{"name", "PLUData"},
                 {"ran", true},
                 {"failed", failed},
                 {"lines", 10000},
                 {"written", failed ? 9871 : 10000},
                 {"failed_count", failed ? 129 : 0},
                 {"skipped_count", 0}};
    Json summary;
    summary["host"] = row["host"];
    summary["connected"] = !unreachable;
    summary["exit_status"] = row["exit_status"];
    summary["state"] = "ended";
    summary["sections"] = Json::array({totals, {{"name", "PrintLabel"}, {"ran", false}}, plus});
    row["summary"] = unreachable ? Json{{"connected", false}, {"exit_status", 4}} : summary;
    rows.push_back(std::move(row));
  }
  Json json;
  json["fleet_file"] = "/srv/velkfleet/fleet.txt";
  json["started_at"] = Stamp(night, false);
  json["seconds"] = 1830.5;
  json["stopped"] = false;
  json["scales"] = std::move(rows);
  return json.dump(2) + "\n";
}

double MiB(uintmax_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Makes the results of one fleet in `dir` and measures the page made of them.
void Measure(const Options& options, const std::string& dir, bool worst) {
  fs::create_directories(dir);
  uintmax_t results = 0;
  for (int night = 0; night < options.nights; ++night) {
    const bool newest = night + 1 == options.nights;
    const std::string path =
        dir + (newest ? "/fleet.json" : "/fleet-" + Stamp(night, true) + ".json");
    std::ofstream(path, std::ios::binary) << NightJson(night, options.scales, worst);
    results += fs::file_size(path);
  }
  ChildSpec spec;
  spec.program = VELKFLEET_BINARY;
  spec.args = {"--status-from",      dir + "/fleet.json", "--status-page",
               dir + "/status.html", "--status-nights",   std::to_string(options.nights)};
  spec.err = ChildOutput::File(dir + "/velkfleet.err");
  const auto begin = Clock::now();
  std::unique_ptr<ChildProcess> run;
  if (const Status started = ChildProcess::Start(spec, &run); !started.ok()) {
    std::cerr << started.Message() << "\n";
    std::exit(1);
  }
  const std::optional<ChildExit> exit = run->Wait(Clock::now() + std::chrono::minutes(10));
  const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
  if (!exit || exit->code != 0) {
    std::cerr << "velkfleet --status-from failed; see " << dir << "/velkfleet.err\n";
    std::exit(1);
  }
  const uintmax_t page = fs::file_size(dir + "/status.html");

  // The page alone, from results already read.
  std::vector<fleet::FleetRun> runs;
  std::ostringstream ignored;
  fleet::ReadFleetHistory(FileSystem::Default(), dir + "/fleet.json", options.nights, &runs,
                          ignored);
  const auto made = Clock::now();
  const size_t made_bytes = fleet::StatusPage(runs).size();
  const double making = std::chrono::duration<double>(Clock::now() - made).count();

  std::printf("| %s | %d x %d | %.1f | %.1f | %.0f | %.2f | %.2f | %.0f | %.2f |",
              worst ? "worst: all failed, causes of their own" : "usual: 2% failed, 1% unreachable",
              options.scales, options.nights, MiB(results), MiB(page),
              static_cast<double>(page) / (options.scales * options.nights), wall,
              exit->cpu_seconds, static_cast<double>(exit->peak_memory_kib) / 1024.0, making);
  if (made_bytes != page) std::printf(" (the page made here differs!)");

  // How long Chromium takes to open it and show its first screen, with its own start.
  const std::string chromium = FindChromium();
  std::optional<ChildExit> loaded;
  const auto start = Clock::now();
  if (!chromium.empty()) {
    ChildSpec load;
    std::vector<std::string> argv = HeadlessChromium(chromium, dir + "/profile");
    load.program = argv.front();
    load.args.assign(argv.begin() + 1, argv.end());
    load.args.push_back("--window-size=1280,900");
    load.args.push_back("--screenshot=" + dir + "/status.png");
    load.args.push_back("file://" + dir + "/status.html");
    load.out = ChildOutput::Discard();
    load.err = ChildOutput::Discard();
    std::unique_ptr<ChildProcess> browsing;
    if (ChildProcess::Start(load, &browsing).ok())
      loaded = browsing->Wait(Clock::now() + std::chrono::minutes(10));
  }
  if (loaded && loaded->code == 0) {
    std::printf(" %.1f |", std::chrono::duration<double>(Clock::now() - start).count());
  } else {
    std::printf(" - |");
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace velk::bench

int main(int argc, char** argv) {
  using namespace velk::bench;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scales" && i + 1 < argc) {
      options.scales = std::atoi(argv[++i]);
    } else if (arg == "--nights" && i + 1 < argc) {
      options.nights = std::atoi(argv[++i]);
    } else if (arg == "--work" && i + 1 < argc) {
      options.work = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      std::cerr
          << "usage: velk_status_page_bench [--scales N] [--nights N] [--work DIR] [--keep]\n";
      return 2;
    }
  }
  if (options.scales < 1 || options.nights < 1) return 2;
  if (options.work.empty()) {
    options.work =
        (fs::temp_directory_path() / ("velk-status-page-" + std::to_string(getpid()))).string();
  }
  std::printf(
      "| fleet | scales x nights | results MiB | page MiB | page bytes per cell | "
      "velkfleet --status-from s | CPU s | peak MiB | page alone s | Chromium load s |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  Measure(options, options.work + "/usual", false);
  Measure(options, options.work + "/worst", true);
  if (!options.keep) fs::remove_all(options.work);
  return 0;
}
