// Child processes for a program that runs many others at once: start one in a folder with its
// output in files, see whether it ended without blocking, wait for any child to end with a
// deadline, and ask one to end or end it at once. Only this file's implementation knows the
// system's process calls.
#ifndef VELKCONS_PLATFORM_CHILD_PROCESS_H_
#define VELKCONS_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk {

struct ChildSpec {
  std::string program;
  std::vector<std::string> args;  // after the program's name
  std::string work_dir;
  // Set in the child's environment on top of this process's own.
  std::vector<std::pair<std::string, std::string>> env;
  // Created or emptied; standard input is always empty.
  std::string stdout_path;
  std::string stderr_path;
};

struct ChildExit {
  bool signalled = false;  // ended by a signal rather than by exiting
  int code = 0;            // the exit status, or the signal's number
};

// "exit status 3", "ended by signal 9".
std::string DescribeExit(const ChildExit& exit);

class ChildProcess {
 public:
  // Null with `error` set when the program cannot be started (missing, not executable, the
  // folder or the output files cannot be opened). The child gets a process group of its own, so
  // that a Ctrl-C on the terminal reaches only this process, which decides what its children get.
  static std::unique_ptr<ChildProcess> Start(const ChildSpec& spec, std::string* error);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit once the child has ended; never blocks.
  std::optional<ChildExit> Poll();
  // Asks the child to end (SIGTERM).
  void Terminate();
  // Ends the child at once (SIGKILL).
  void Kill();

  // The system's id of the child, for tools that look it up.
  int id() const { return pid_; }

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}

  int pid_;
  std::optional<ChildExit> exit_;
};

// Blocks until a child of this process may have ended, a signal arrived, or `deadline` passed.
void WaitForChildren(std::chrono::steady_clock::time_point deadline);

// True when `path` names a regular file that the system would start as a program.
bool IsProgramFile(const std::string& path);

// The full path of this program's executable; empty when the system does not tell.
std::string ExecutablePath();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_CHILD_PROCESS_H_
