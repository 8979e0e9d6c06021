/*
 * Runs a program to its end or to a time limit and turns its exit into figures, either directly or
 * through a small helper process. MeasureChild starts the helper with RunChild; in the helper,
 * MeasureMain calls RunChild on the real program and writes the figures as one line of text, which
 * MeasureChild then reads back and deletes. The two sides are tied by the order of the helper's
 * arguments and the order of the six fields in that line, so a change to either must be made on
 * both.
 */
#include "bench/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

#include "platform/child_process.h"

namespace velk::bench {
namespace {

// Scans the kernel's status text for the key; strtol skips the blanks after it and stops at the
// unit, so "RssAnon:   512 kB" gives 512. Without such a line the result is 0.
long OwnAnonKib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  constexpr std::string_view kKey = "RssAnon:";
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) == 0) return std::strtol(line.c_str() + kKey.size(), nullptr, 10);
  }
  return 0;
}

ChildOutput OutputTo(const std::string& path) {
  return path.empty() ? ChildOutput::Discard() : ChildOutput::File(path);
}

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& work_dir,
                  const std::string& out_path, const std::string& err_path,
                  double timeout_seconds) {
  ChildRun run;
  if (argv.empty()) return run;
  ChildSpec spec;
  spec.program = argv[0];
  spec.args.assign(argv.begin() + 1, argv.end());
  spec.work_dir = work_dir;
  spec.env.assign(env.begin(), env.end());
  spec.out = OutputTo(out_path);
  spec.err = OutputTo(err_path);
  run.parent_anon_kib = OwnAnonKib();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::unique_ptr<ChildProcess> child;
  if (const Status started = ChildProcess::Start(spec, &child); !started.ok()) {
    std::fprintf(stderr, "%s\n", started.Message().c_str());
    return run;
  }
  std::optional<ChildExit> exit =
      child->Wait(start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(timeout_seconds)));
  // After the kill a second wait, without a deadline, collects the exit, so a run that timed out
  // still reports its CPU time and peak memory.
  if (!exit) {
    run.timed_out = true;
    child->Kill();
    exit = child->Wait(Clock::time_point::max());
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!exit) return run;
  run.max_rss_kib = exit->peak_memory_kib;
  run.cpu_seconds = exit->cpu_seconds;
  // A child ended by signal 9 gives 137; one that exits with 3 gives 3.
  run.status = exit->signalled ? 128 + exit->code : exit->code;
  return run;
}

ChildRun MeasureChild(const std::string& measure_binary, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const std::string& work_dir,
                      const std::string& out_path, const std::string& err_path,
                      double timeout_seconds) {
  const std::string result_path = (work_dir.empty() ? "." : work_dir) + "/measure.result";
  std::vector<std::string> args = {measure_binary, result_path, std::to_string(timeout_seconds),
                                   work_dir,       out_path,    err_path};
  args.insert(args.end(), argv.begin(), argv.end());
  // The ten extra seconds let the helper reach its own limit first, kill the program and still
  // write the result.
  ChildRun launcher = RunChild(args, env, "", "", err_path.empty() ? "" : err_path + ".measure",
                               timeout_seconds + 10);
  ChildRun run;
  std::ifstream in(result_path);
  // The figures count if the helper exited with 0 and all six fields parse; otherwise a half-read
  // run is reset to its defaults, with status -1.
  if (launcher.status != 0 || !(in >> run.status >> run.seconds >> run.cpu_seconds >>
                                run.max_rss_kib >> run.timed_out >> run.parent_anon_kib)) {
    run = ChildRun{};
    run.timed_out = launcher.timed_out;
  }
  std::remove(result_path.c_str());
  return run;
}

int MeasureMain(int argc, const char* const* argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: velk_measure RESULT TIMEOUT DIR OUT ERR PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<std::string> program(argv + 6, argv + argc);
  ChildRun run = RunChild(program, {}, argv[3], argv[4], argv[5], std::atof(argv[2]));
  std::ofstream out(argv[1], std::ios::trunc);
  out.precision(9);
  out << run.status << ' ' << run.seconds << ' ' << run.cpu_seconds << ' ' << run.max_rss_kib << ' '
      << run.timed_out << ' ' << run.parent_anon_kib << '\n';
  // Closing before the test makes a failed flush show in the stream's state, and so in the exit
  // status.
  out.close();
  return out ? 0 : 1;
}

}  // namespace velk::bench
