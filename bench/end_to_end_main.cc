// velk_e2e_bench: VelkCons against the simulator on loopback, section by section, next to the
// floor: the same request frames sent by a minimal client that does nothing but wait for each
// answer. Prints a table of medians; docs/performance.md explains the figures.
//
//   velk_e2e_bench [--runs N] [--quick] [--large] [--work DIR] [--keep]
//
// --quick leaves out the 100,000- and 1,000,000-line runs; --large adds Ingredient and PluReport
// at 100,000 records; --keep leaves the generated files, captures and outputs in the work folder.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/frame_capture.h"
#include "bench/recording_proxy.h"
#include "bench/workloads.h"
#include "loader/frame/section_frame.h"
#include "testing/e2e/simulator_process.h"

namespace velk::bench {
namespace {

namespace fs = std::filesystem;

// The limit for one run of one program, not for the whole benchmark.
constexpr double kChildTimeoutSeconds = 1800;
// Odd, so that the median is one of the measured runs, the 16th in order, and not the mean of two.
constexpr int kStartupRuns = 31;
constexpr size_t kIngredientChars = 600;

struct Options {
  // Rounds per section, each with one loader run and one replay; the start-up figure uses
  // kStartupRuns instead.
  int runs = 7;
  bool quick = false;
  bool large = false;
  bool keep = false;
  std::string work;
};

// Thrown on any failure, so that the simulators still running are stopped on the way out.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Die(const std::string& message) { throw BenchFailure(message); }

// Takes a copy because it sorts. The values 10, 1, 3, 2 give (2 + 3) / 2 = 2.5. The list must not
// be empty, as both branches index into it.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A file that cannot be opened reads as an empty string, so a missing output looks the same as an
// empty one to the callers.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Prefers /dev/shm, which Linux keeps in memory, so that disk speed stays out of the figures; then
// a TMPDIR that is set and not empty, then /tmp.
std::string DefaultWorkRoot() {
  std::error_code ignored;
  if (fs::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// One section's workload: the folder VelkCons runs in, and how a fresh scale is prepared.
struct Workload {
  std::string name;
  int64_t records = 0;
  Job job = Job::kNone;
  std::string dir;
  std::string end_line;  // VelkCons's output must hold it: the section ended normally
  Capture seed;          // sent to a fresh in-memory scale before each run
  std::string seed_db;   // when set, each run serves a fresh copy of this database instead
};

// Holds what the steps hand on to each other. CaptureFrames adds a row and sets the capture path,
// the runs that follow fill the row and replay that capture, and PrintTargets reads the rows, the
// memory growth and the start-up time at the end, so it has to come last.
class Bench {
 public:
  explicit Bench(Options options) : options_(std::move(options)) {}

  int Run();

 private:
  std::unique_ptr<SimulatorProcess> StartScale(const Workload& workload);
  // A run through velk_measure; keeps the bound on the peak RSS figures.
  ChildRun Measure(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, const std::string& dir,
                   const std::string& out, const std::string& err);
  ChildRun RunLoader(const Workload& workload, uint16_t port);
  void CaptureFrames(Workload& workload);
  ChildRun RunReplay(const Workload& workload, uint16_t port);
  // Loader and replay, each against a fresh scale, alternating which goes first.
  void MeasureSection(Workload& workload, int runs);
  // PLUData over a million lines, once: the peak RSS against the 10,000-line runs.
  void MillionLines();
  void Startup();
  void PrintTargets() const;
  Workload MakeWorkload(const std::string& name, Job job, int64_t records);

  // One line of the table. Element i of `loader` and element i of `replay` come from the same
  // round, which PairedRatio depends on.
  struct Row {
    std::string name;
    int64_t records = 0;
    int64_t frames = 0;
    std::vector<double> loader, replay;
    std::vector<double> loader_cpu, replay_cpu;
    std::vector<long> rss;
  };
  void PrintRow(const Row& row) const;

  Options options_;
  std::string root_;
  std::vector<Row> rows_;
  // The frames CaptureFrames wrote last. RunReplay sends whatever is here, so a workload must be
  // captured before it is replayed.
  std::string capture_path_;
  long max_parent_anon_kib_ = 0;
  // Stays empty under --quick, and PrintTargets then leaves the memory target out.
  std::optional<long> million_rss_growth_kib_;
  double startup_ms_ = 0;
};

// Prepares a folder named after the section and the record count, so PLUData-10000 and
// PLUData-100000 stay apart. Each case writes the input its section needs and sets the end line
// that RunLoader looks for.
Workload Bench::MakeWorkload(const std::string& name, Job job, int64_t records) {
  Workload workload;
  workload.name = name;
  workload.records = records;
  workload.job = job;
  workload.dir = root_ + "/" + name + "-" + std::to_string(records);
  fs::create_directories(workload.dir);
  WriteConfig(workload.dir + "/VelkCons.ini", job);
  switch (job) {
    case Job::kPluData:
      WritePluFile(workload.dir + "/plufile.txt", records);
      workload.end_line = std::string(kPluDataNames.end_line);
      break;
    case Job::kIngredient:
      WriteIngredientFile(workload.dir + "/Ingred.txt", records, kIngredientChars);
      // These PLUs are sent to each fresh scale before a client runs against it, outside the
      // measured time.
      workload.seed = PluSeed(records);
      workload.end_line = std::string(kIngredientNames.end_line);
      break;
    case Job::kPluReport: {
      // Totals cannot be sent to a scale over the link, so this scale is a database file,
      // loaded once and copied for every run.
      std::string json = workload.dir + "/totals.json";
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before velkscale reads it.
      std::ofstream(json, std::ios::binary) << TotalsJson(records);
      workload.seed_db = workload.dir + "/seed.db";
      // Started directly and not through Measure, because just its exit status matters here.
      ChildRun load = RunChild({VELKSCALE_BINARY, "load", "--db", workload.seed_db, json}, {},
                               workload.dir, "", workload.dir + "/load.err", kChildTimeoutSeconds);
      if (load.status != 0) Die("velkscale load failed: " + ReadFile(workload.dir + "/load.err"));
      workload.end_line = std::string(kPluReportNames.end_line);
      break;
    }
    case Job::kNone:
      workload.end_line = "VelkCons.exe - end";
      break;
  }
  return workload;
}

// Starts a simulator and brings it to the workload's starting state: a database is copied before
// the start, seed frames are replayed after it. The caller owns the result, which is not null,
// since each failure throws.
std::unique_ptr<SimulatorProcess> Bench::StartScale(const Workload& workload) {
  SimulatorOptions options;
  options.args = {"--quiet"};
  if (!workload.seed_db.empty()) {
    options.db = workload.dir + "/scale.db";
    // Clears what the previous run left. copy_file refuses an existing target, and an old
    // write-ahead log must not end up beside a new copy of the database.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(options.db + suffix);
    fs::copy_file(workload.seed_db, options.db);
  }
  std::string error;
  std::unique_ptr<SimulatorProcess> scale;
  error = SimulatorProcess::Start(options, &scale).Message();
  if (!scale) Die(error);
  if (!workload.seed.empty()) {
    if (Status seeded = Replay("127.0.0.1", scale->port(), workload.seed); !seeded.ok()) {
      Die("seeding the scale: " + seeded.Message());
    }
  }
  return scale;
}

ChildRun Bench::Measure(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env, const std::string& dir,
                        const std::string& out, const std::string& err) {
  ChildRun run = MeasureChild(VELK_MEASURE_BINARY, argv, env, dir, out, err, kChildTimeoutSeconds);
  max_parent_anon_kib_ = std::max(max_parent_anon_kib_, run.parent_anon_kib);
  return run;
}

ChildRun Bench::RunLoader(const Workload& workload, uint16_t port) {
  const std::string out = workload.dir + "/velkcons.out";
  const std::string err = workload.dir + "/velkcons.err";
  // A write at a time, as the replay sends its frames: the ratio is the link's cost per round
  // trip (scripts/wan_bench.sh measures the pipeline).
  ChildRun run = Measure({VELKCONS_BINARY, "127.0.0.1"},
                         {{"VELKSM_PORT", std::to_string(port)}, {"VELKSM_WINDOW", "1"}},
                         workload.dir, out, err);
  std::string printed = ReadFile(out);
  // An exit status of 0 is not enough: the output must also hold the end line, so a run that
  // skipped its section cannot pass as a fast one. The failure carries both output files, as the
  // folder's next run would overwrite them.
  if (run.status != 0 || printed.find(workload.end_line) == std::string::npos) {
    Die(workload.name + ": VelkCons exited with " + std::to_string(run.status) + ":\n" + printed +
        ReadFile(err));
  }
  return run;
}

// Sends the recorded frames to the scale on `port` as a separate process, measured in the same way
// as the loader, so that process start-up is part of both times.
ChildRun Bench::RunReplay(const Workload& workload, uint16_t port) {
  const std::string err = workload.dir + "/replay.err";
  ChildRun run =
      Measure({VELK_REPLAY_BINARY, std::to_string(port), capture_path_}, {}, workload.dir, "", err);
  if (run.status != 0) Die(workload.name + ": the replay failed: " + ReadFile(err));
  return run;
}

// Runs the loader once through a proxy in front of a fresh scale. The figures of this run are
// dropped, since the proxy's work is in them; what stays is the capture file and a new row with
// the frame count but no timings. MeasureSection fills that row, Startup removes it.
void Bench::CaptureFrames(Workload& workload) {
  std::unique_ptr<SimulatorProcess> scale = StartScale(workload);
  RecordingProxy proxy;
  if (Status started = proxy.Start(scale->port()); !started.ok()) Die(started.Message());
  RunLoader(workload, proxy.port());
  Capture capture;
  if (Status recorded = proxy.Finish(&capture); !recorded.ok()) {
    Die(workload.name + ": recording: " + recorded.Message());
  }
  capture_path_ = workload.dir + "/frames.cap";
  if (Status written = WriteCapture(capture_path_, capture); !written.ok()) Die(written.Message());
  Row row;
  row.name = workload.name;
  row.records = workload.records;
  row.frames = FrameCount(capture);
  rows_.push_back(row);
}

void Bench::MeasureSection(Workload& workload, int runs) {
  CaptureFrames(workload);
  // The reference holds as long as nothing is added to rows_, so no other workload may be captured
  // during the loop.
  Row& row = rows_.back();
  for (int i = 0; i < runs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Round 0 runs the loader first. In round 1, turn 0 compares true with false, so the replay
      // goes first, and so on by turns; neither side always gets the machine as the other left it.
      bool loader = (turn == 0) == (i % 2 == 0);
      // A new scale for each turn, so that neither client finds records the other has already
      // stored; it goes away at the end of the turn.
      std::unique_ptr<SimulatorProcess> scale = StartScale(workload);
      if (loader) {
        ChildRun run = RunLoader(workload, scale->port());
        row.loader.push_back(run.seconds);
        row.loader_cpu.push_back(run.cpu_seconds);
        row.rss.push_back(run.max_rss_kib);
      } else {
        ChildRun run = RunReplay(workload, scale->port());
        row.replay.push_back(run.seconds);
        row.replay_cpu.push_back(run.cpu_seconds);
      }
    }
  }
  PrintRow(row);
}

// The median of the ratios of the runs made one after the other: a drift of the machine's load
// then moves both sides of each ratio alike.
double PairedRatio(const std::vector<double>& loader, const std::vector<double>& replay) {
  std::vector<double> ratios;
  // For loader times 1, 4, 6 and replay times 1, 2, 5 the ratios are 1, 2 and 1.2, so the result
  // is 1.2, where dividing the two medians would give 2.
  for (size_t i = 0; i < loader.size() && i < replay.size(); ++i) {
    ratios.push_back(loader[i] / replay[i]);
  }
  return Median(ratios);
}

void Bench::PrintRow(const Row& row) const {
  double loader = Median(row.loader);
  double replay = Median(row.replay);
  auto per_record_us = [&row](const std::vector<double>& seconds) {
    // Seconds to microseconds per record: 0.05 s over 10,000 records is 5. The record count must
    // not be 0.
    return Median(seconds) * 1e6 / static_cast<double>(row.records);
  };
  auto [low, high] = std::minmax_element(row.loader.begin(), row.loader.end());
  std::vector<double> rss(row.rss.begin(), row.rss.end());
  std::printf(
      "%-10s %8lld %7lld %8.3f %8.3f %6.3f %9.0f %8.1f %8.1f %8.0f  %.3f-%.3f\n", row.name.c_str(),
      static_cast<long long>(row.records), static_cast<long long>(row.frames), loader, replay,
      PairedRatio(row.loader, row.replay), static_cast<double>(row.records) / loader,
      per_record_us(row.loader_cpu), per_record_us(row.replay_cpu), Median(rss), *low, *high);
  // Shows each row as soon as its section is done, even when the output goes to a pipe or file and
  // is buffered in blocks.
  std::fflush(stdout);
}

void Bench::MillionLines() {
  constexpr int64_t kLines = 1000000;
  Workload workload = MakeWorkload("PLUData", Job::kPluData, kLines);
  std::unique_ptr<SimulatorProcess> scale = StartScale(workload);
  ChildRun run = RunLoader(workload, scale->port());
  scale.reset();
  long small = 0;
  for (const Row& row : rows_) {
    // Run has to measure this row before it calls MillionLines; without it `small` would stay 0
    // and the whole peak would count as growth.
    if (row.name == "PLUData" && row.records == 10000) {
      // The largest peak serves as the base, so the ordinary spread between the small runs is not
      // taken for growth.
      small = *std::max_element(row.rss.begin(), row.rss.end());
    }
  }
  std::printf("%-10s %8lld %7s %8.3f %8s %6s %9.0f %8.1f %8s %8ld  (one run)\n", "PLUData",
              static_cast<long long>(kLines), "-", run.seconds, "-", "-",
              static_cast<double>(kLines) / run.seconds,
              run.cpu_seconds * 1e6 / static_cast<double>(kLines), "-", run.max_rss_kib);
  million_rss_growth_kib_ = run.max_rss_kib - small;
  std::printf("peak RSS of PLUData, 1,000,000 lines against the largest of 10,000: %+ld KiB\n",
              *million_rss_growth_kib_);
  if (!options_.keep) fs::remove_all(workload.dir);
}

// The verdicts are text for the reader: a missed target does not change the exit status.
void Bench::PrintTargets() const {
  std::printf("targets:");
  for (const Row& row : rows_) {
    double ratio = PairedRatio(row.loader, row.replay);
    // The comparison uses the unrounded ratio, so 1.1004 is printed as 1.100 and still marked as
    // above the target.
    std::printf(" %s %lld ratio %.3f %s;", row.name.c_str(), static_cast<long long>(row.records),
                ratio, ratio <= 1.10 ? "<= 1.10" : "> 1.10");
  }
  if (million_rss_growth_kib_) {
    // The limit is 1024 KiB; a negative growth, with the large run below the small ones, meets it
    // too.
    std::printf(" RSS growth %+ld KiB %s;", *million_rss_growth_kib_,
                *million_rss_growth_kib_ <= 1024 ? "<= 1 MiB" : "> 1 MiB");
  }
  std::printf(" start-up %.2f ms %s\n", startup_ms_, startup_ms_ < 20 ? "< 20 ms" : ">= 20 ms");
}

void Bench::Startup() {
  Workload workload = MakeWorkload("startup", Job::kNone, 0);
  CaptureFrames(workload);
  // This row has no timings and 0 records. It must be gone before PrintTargets, which would
  // otherwise take the median of an empty list.
  rows_.pop_back();
  // One scale serves all the runs here: with every section off, no run leaves records that could
  // slow the next.
  std::unique_ptr<SimulatorProcess> scale = StartScale(workload);
  std::vector<double> loader, replay;
  for (int i = 0; i < kStartupRuns; ++i) {
    loader.push_back(RunLoader(workload, scale->port()).seconds * 1000);
    replay.push_back(RunReplay(workload, scale->port()).seconds * 1000);
  }
  startup_ms_ = Median(loader);
  std::printf(
      "start-up, every section off: VelkCons %.2f ms (median of %d); a client that only shakes "
      "hands: %.2f ms\n",
      startup_ms_, kStartupRuns, Median(replay));
}

int Bench::Run() {
  // The process id keeps two benchmarks that share a work folder out of each other's files.
  root_ = options_.work + "/velk-bench-" + std::to_string(getpid());
  fs::create_directories(root_);
  utsname system{};
  uname(&system);
  // Zeroed, so that a failing getloadavg prints 0.0 and not an undefined value.
  double load[3] = {};
  getloadavg(load, 3);
  std::printf(
      "VelkCons end-to-end benchmark: %u cores, %s %s, load average %.1f at start; "
      "medians of %d runs, work in %s\n",
      std::thread::hardware_concurrency(), system.sysname, system.release, load[0], options_.runs,
      root_.c_str());
  std::printf("%-10s %8s %7s %8s %8s %6s %9s %8s %8s %8s  %s\n", "section", "records", "frames",
              "loader s", "replay s", "ratio", "records/s", "CPU us/r", "floor us", "RSS KiB",
              "loader min-max s");

  struct Planned {
    const char* name;
    Job job;
    int64_t records;
    bool large;  // run only with --large
  };
  const Planned plan[] = {
      {"PLUData", Job::kPluData, 10000, false},
      {"PLUData", Job::kPluData, 100000, false},
      {"Ingredient", Job::kIngredient, 10000, false},
      {"Ingredient", Job::kIngredient, 100000, true},
      {"PluReport", Job::kPluReport, 10000, false},
      {"PluReport", Job::kPluReport, 100000, true},
  };
  for (const Planned& planned : plan) {
    if (planned.large && !options_.large) continue;
    // Applies after the --large test, so --quick together with --large still leaves the
    // 100,000-record sections out.
    if (options_.quick && planned.records > 10000) continue;
    Workload workload = MakeWorkload(planned.name, planned.job, planned.records);
    MeasureSection(workload, options_.runs);
    // Removed section by section, so the files of all the sections do not pile up in what may be a
    // memory-backed folder.
    if (!options_.keep) fs::remove_all(workload.dir);
  }

  if (!options_.quick) MillionLines();
  Startup();
  PrintTargets();
  getloadavg(load, 3);
  std::printf(
      "load average %.1f at the end; the measuring process's anonymous memory at most "
      "%ld KiB (a bound under every RSS figure)\n",
      load[0], max_parent_anon_kib_);
  // A step that throws skips this, so a failed benchmark leaves its current files for a look at
  // what happened.
  if (!options_.keep) fs::remove_all(root_);
  return 0;
}

}  // namespace
}  // namespace velk::bench

// Exits with 2 for arguments it does not accept, 1 when the benchmark fails and 0 when it ran to
// the end.
int main(int argc, char** argv) {
  velk::bench::Options options;
  options.work = velk::bench::DefaultWorkRoot();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number; raising that to 1 keeps the medians from
      // working on empty lists.
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--large") {
      options.large = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--work" && i + 1 < argc) {
      options.work = argv[++i];
    } else {
      std::cerr << "usage: velk_e2e_bench [--runs N] [--quick] [--large] [--work DIR] [--keep]\n";
      return 2;
    }
  }
  // An exception without a handler may end the process without unwinding the stack, and the
  // destructors that stop the simulators would not run. The handler also takes the errors
  // std::filesystem throws.
  try {
    return velk::bench::Bench(options).Run();
  } catch (const std::exception& failure) {
    std::cerr << "velk_e2e_bench: " << failure.what() << std::endl;
    return 1;
  }
}
