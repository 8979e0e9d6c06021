// Running a program to its end in tests: arguments, extra environment, working folder, captured
// standard output and error, and a deadline after which the program is killed.
#ifndef VELKCONS_TESTING_PROCESS_H_
#define VELKCONS_TESTING_PROCESS_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velk {

struct ProcessResult {
  // The exit status; 128 + the signal number when a signal ended it; -1 when it could not run.
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;
  bool killed = false;  // by kill_when
  // Wall time from start to end.
  double seconds = 0;
};

// Runs `argv` in `work_dir` (the current folder when empty), with `env` added to this process's
// environment and standard input empty. Kills it after `timeout_ms`, or as soon as `kill_when`
// (asked every few milliseconds when given) says so: a crash or a power cut in the middle of
// its work.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& work_dir,
                         int timeout_ms = 30000, const std::function<bool()>& kill_when = {});

}  // namespace velk

#endif  // VELKCONS_TESTING_PROCESS_H_
