// velk_fleet_bench: velkfleet over fleets of 1 to 200 simulated scales on loopback, every scale
// loading the same PLU file. Prints, per fleet size and -j, the wall time against the sum and
// the maximum of the scales' own run times, and velkfleet's peak memory; docs/performance.md
// explains the figures.
//
//   velk_fleet_bench [--scales 1,10,50,200] [--plus 10000] [--quick] [--work DIR] [--keep]
//
// --quick: 1 and 10 scales with 1,000 PLUs, for a look at the machinery.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "platform/child_process.h"
#include "testing/e2e/simulator_process.h"

namespace velk::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int> scales = {1, 10, 50, 200};
  int64_t plus = 10000;
  std::string work;
  bool keep = false;
};

// The -j values tried for a fleet of `scales`: the default, and around it where it can matter.
std::vector<int> JobsFor(int scales) {
  if (scales == 1) return {1};
  if (scales <= 10) return {1, 8, scales};
  return {4, 8, 16, 32, scales};
}

// The peak resident memory of a running process so far, in KiB (0 once it is gone).
long PeakKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct FleetRun {
  double wall = 0;
  double cpu = 0;  // velkfleet's and its VelkCons runs' user and system time
  double sum = 0;
  double max = 0;
  long peak_kib = 0;
  int ok = 0;
};

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// velkfleet's own peak is sampled from /proc while it runs: the kernel's figure at its exit
// would include the largest VelkCons it waited for. The CPU time is that of the processes this
// one has reaped, velkfleet and the VelkCons runs it reaped; the simulator is reaped later.
FleetRun RunFleet(const std::string& dir, int jobs) {
  const double cpu_before = ChildrenCpuSeconds();
  ChildSpec spec;
  spec.program = VELKFLEET_BINARY;
  spec.args = {"-j", std::to_string(jobs), "--json", "result.json", "fleet.txt"};
  spec.work_dir = dir;
  spec.out = ChildOutput::File(dir + "/fleet.out");
  spec.err = ChildOutput::File(dir + "/fleet.err");
  const Clock::time_point begin = Clock::now();
  std::unique_ptr<ChildProcess> fleet;
  if (const Status started = ChildProcess::Start(spec, &fleet); !started.ok()) {
    std::cerr << "velk_fleet_bench: " << started.Message() << std::endl;
    std::exit(1);
  }
  FleetRun run;
  while (!fleet->Poll()) {
    run.peak_kib = std::max(run.peak_kib, PeakKib(fleet->id()));
    WaitForChildren(Clock::now() + std::chrono::milliseconds(20));
  }
  run.wall = std::chrono::duration<double>(Clock::now() - begin).count();
  run.cpu = ChildrenCpuSeconds() - cpu_before;
  std::ifstream in(dir + "/result.json");
  nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) {
    std::cerr << "velk_fleet_bench: no JSON result in " << dir << std::endl;
    std::exit(1);
  }
  for (const nlohmann::json& row : json["scales"]) {
    const double seconds = row["seconds"].get<double>();
    run.sum += seconds;
    run.max = std::max(run.max, seconds);
    run.ok += row["result"] == "ok";
  }
  return run;
}

// A fleet folder for `scales` scales on `ports`: the fleet file, and one folder per scale whose
// VelkCons.ini loads the shared PLU file beside them.
std::string MakeFleet(const std::string& root, const std::vector<uint16_t>& ports) {
  const std::string dir = root + "/fleet-" + std::to_string(ports.size());
  fs::create_directories(dir);
  std::ofstream fleet(dir + "/fleet.txt", std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < ports.size(); ++i) {
    const std::string name = "scale" + std::to_string(i + 1);
    fleet << name << ";127.0.0.1;" << ports[i] << ";;\r\n";
    fs::create_directories(dir + "/" + name);
    std::ofstream(dir + "/" + name + "/VelkCons.ini", std::ios::binary | std::ios::trunc)
        << "[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\..\\plufile.txt\r\n";
  }
  return dir;
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoi(item));
  return values;
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "velk_fleet_bench: " << arg << " needs a value" << std::endl;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--scales") {
      options.scales = ParseList(value());
    } else if (arg == "--plus") {
      options.plus = std::stoll(value());
    } else if (arg == "--quick") {
      options.scales = {1, 10};
      options.plus = 1000;
    } else if (arg == "--work") {
      options.work = value();
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      std::cerr << "velk_fleet_bench: unknown argument " << arg << std::endl;
      return 2;
    }
  }
  const std::string base = !options.work.empty()          ? options.work
                           : fs::is_directory("/dev/shm") ? "/dev/shm"
                                                          : fs::temp_directory_path().string();
  const std::string root = base + "/velk-fleet-bench-" + std::to_string(getpid());
  fs::create_directories(root);
  WritePluFile(root + "/plufile.txt", options.plus);
  rlimit files{};
  rlimit processes{};
  getrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NPROC, &processes);
  std::printf(
      "== fleets of simulated scales, %lld PLUs each; open files limit %llu, processes "
      "limit %llu\n",
      static_cast<long long>(options.plus), static_cast<unsigned long long>(files.rlim_cur),
      static_cast<unsigned long long>(processes.rlim_cur));
  std::printf("%7s %5s %9s %11s %11s %9s %9s %10s %11s %11s\n", "scales", "-j", "wall s",
              "sum of s", "max s", "wall/max", "sum/wall", "PLUs/s", "CPU us/PLU", "peak KiB");
  for (int scales : options.scales) {
    SimulatorOptions simulator;
    simulator.args = {"--quiet"};
    simulator.scales = scales;
    std::string error;
    std::unique_ptr<SimulatorProcess> sim;
    error = SimulatorProcess::Start(simulator, &sim, 30000).Message();
    if (!sim) {
      std::cerr << "velk_fleet_bench: " << error << std::endl;
      return 1;
    }
    const std::string dir = MakeFleet(root, sim->ports());
    for (int jobs : JobsFor(scales)) {
      const FleetRun run = RunFleet(dir, jobs);
      if (run.ok != scales) {
        std::cerr << "velk_fleet_bench: only " << run.ok << " of " << scales << " scales ok; see "
                  << dir << std::endl;
        return 1;
      }
      const double plus = static_cast<double>(options.plus) * scales;
      std::printf("%7d %5d %9.2f %11.2f %11.2f %9.2f %9.2f %10.0f %11.1f %11ld\n", scales, jobs,
                  run.wall, run.sum, run.max, run.wall / run.max, run.sum / run.wall,
                  plus / run.wall, run.cpu * 1e6 / plus, run.peak_kib);
      std::fflush(stdout);
    }
    sim->Stop();
  }
  if (!options.keep) fs::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace velk::bench

int main(int argc, char** argv) { return velk::bench::Main(argc, argv); }
