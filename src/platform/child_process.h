// Child processes, the one way the programs and their tests start another program: start one in
// a folder with its standard streams in files, in memory or discarded, see whether it ended
// without blocking, wait for it or for any child with a deadline, ask it to end or end it at
// once, and read the time and memory it used. Only this file's implementations know the
// system's process calls.
#ifndef VELKCONS_PLATFORM_CHILD_PROCESS_H_
#define VELKCONS_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace velk {

// Where standard output or standard error of a child goes.
struct ChildOutput {
  enum class Kind {
    kCapture,  // kept by the ChildProcess, read with Output and Errors
    kFile,     // into the file `path`
    kDiscard,
  };
  Kind kind = Kind::kCapture;
  std::string path;  // UTF-8

  // The file is created or emptied. Only a regular file is opened, never through a symbolic
  // link (on Windows a reparse point) and without waiting: a FIFO, a device or a link at `path`
  // is refused, so that a child's output never blocks the start nor lands outside its folder.
  static ChildOutput File(std::string file_path) { return {Kind::kFile, std::move(file_path)}; }
  static ChildOutput Discard() { return {Kind::kDiscard, {}}; }
};

struct ChildSpec {
  std::string program;            // a path (UTF-8), not looked up in PATH
  std::vector<std::string> args;  // after the program's name
  std::string work_dir;           // empty: this process's folder
  // Set in the child's environment on top of this process's own.
  std::vector<std::pair<std::string, std::string>> env;
  ChildOutput out;
  ChildOutput err;
  // Standard input: these bytes, then its end.
  std::string input;
};

struct ChildExit {
  bool signalled = false;  // ended by a signal rather than by exiting (never on Windows)
  int code = 0;            // the exit status, or the signal's number
  // What the child used, with what it started and waited for: its user and system time, and
  // its largest memory (POSIX: the resident set the kernel recorded; Windows: the largest commit
  // of a process of its job). 0 where the system keeps no such figure (Wine keeps few).
  double cpu_seconds = 0;
  long peak_memory_kib = 0;
};

// "exit status 3", "ended by signal 9"; on Windows a status code of the system in hex
// ("exit status 0xC0000005").
std::string DescribeExit(const ChildExit& exit);

// At most this much of a captured stream is kept; the rest is dropped.
inline constexpr size_t kMaxCapturedBytes = size_t{64} << 20;

// A started child as the one who waits for it sees it: ChildProcess is the real one, a test
// stands in its own (Env::StartChild).
class RunningChild {
 public:
  virtual ~RunningChild() = default;
  // The exit once the child has ended; never blocks.
  virtual std::optional<ChildExit> Poll() = 0;
  // Asks the child to end (ChildProcess::Terminate).
  virtual void Terminate() = 0;
  // Ends the child and whatever it started at once (ChildProcess::Kill).
  virtual void Kill() = 0;
};

class ChildProcess final : public RunningChild {
 public:
  // Starts the program of `spec` into *child. Fails, *child null, when the program cannot be
  // started (missing, not executable, the folder or an output file cannot be opened). The child
  // gets a process group of its own (POSIX; on Windows a process group and a job object), so
  // that a Ctrl-C on the console reaches only this process, which decides what its children get,
  // and so that ending the child ends what it started too.
  static Status Start(const ChildSpec& spec, std::unique_ptr<ChildProcess>* child);
  // A child still running is killed and reaped.
  ~ChildProcess() override;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit once the child has ended; never blocks.
  std::optional<ChildExit> Poll() override;
  // Blocks until the child has ended or `deadline` passed.
  std::optional<ChildExit> Wait(std::chrono::steady_clock::time_point deadline);
  // Asks the child to end: SIGTERM to its process group, on Windows CTRL_BREAK to it.
  void Terminate() override;
  // Asks as a Ctrl-C on the console would: SIGINT to its process group. On Windows the same as
  // Terminate: a process group of its own takes no Ctrl-C.
  void Interrupt();
  // Ends the child and whatever it started at once: SIGKILL to its process group, on Windows
  // the end of its job.
  void Kill() override;
  // Ends at once whatever the child started that still runs, also after the child itself has
  // ended: SIGKILL to its process group, on Windows the end of its job.
  void EndGroup();

  // What a captured standard output or error holds so far.
  std::string Output() const;
  std::string Errors() const;

  // The system's id of the child, for tools that look it up.
  int id() const;

 private:
  struct Handles;  // the system's side

  explicit ChildProcess(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
  std::optional<ChildExit> exit_;
};

// Blocks until a child of this process may have ended, a signal arrived, or `deadline` passed.
void WaitForChildren(std::chrono::steady_clock::time_point deadline);

// True when `path` names a regular file that the system would start as a program.
bool IsProgramFile(const std::string& path);

// The full path of this program's executable; empty when the system does not tell.
std::string ExecutablePath();

// The name the system gives a program file: "VelkCons" on POSIX, "VelkCons.exe" on Windows.
std::string ProgramFileName(const std::string& name);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_CHILD_PROCESS_H_
