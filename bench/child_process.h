// Running a program to its end for a measurement: its wall time from start to exit, its CPU time
// and the peak resident memory the kernel recorded for it.
//
// A forked child starts with its parent's anonymous memory counted in its peak, so a figure is
// the program's own only when the parent is small: the benchmark starts the programs it
// measures through velk_measure, a small process of its own (MeasureChild).
#ifndef VELKCONS_BENCH_CHILD_PROCESS_H_
#define VELKCONS_BENCH_CHILD_PROCESS_H_

#include <map>
#include <string>
#include <vector>

namespace velk::bench {

struct ChildRun {
  // The exit status; 128 + the signal number when a signal ended it; -1 when it did not start.
  int status = -1;
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time
  long max_rss_kib = 0;    // the peak resident memory of the child alone
  bool timed_out = false;
  // The anonymous memory of the process that forked the child: a bound under max_rss_kib.
  long parent_anon_kib = 0;
};

// Runs `argv` in `work_dir` with `env` added to this process's environment, standard input
// from /dev/null and standard output and error into the files named (/dev/null when empty).
// Kills it after `timeout_seconds`.
ChildRun RunChild(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& work_dir,
                  const std::string& out_path, const std::string& err_path, double timeout_seconds);

// RunChild, done by velk_measure (at `measure_binary`) on this process's behalf.
ChildRun MeasureChild(const std::string& measure_binary, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const std::string& work_dir,
                      const std::string& out_path, const std::string& err_path,
                      double timeout_seconds);

// velk_measure's side: RESULT TIMEOUT DIR OUT ERR PROGRAM [ARGS...] runs the program with
// RunChild and writes the figures to the file RESULT; returns the exit status for velk_measure.
int MeasureMain(int argc, const char* const* argv);

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_CHILD_PROCESS_H_
