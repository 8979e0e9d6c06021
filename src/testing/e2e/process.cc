#include "testing/e2e/process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/child_process.h"

namespace velk {
namespace {

// The environment variable `name`; empty when unset.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// `program` as a path: a name without a folder is looked up in PATH, as a shell would.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string path = Env("PATH");
  // An empty PATH entry is skipped. The last entry has no colon after it, so end becomes the size
  // and start then passes it, which ends the loop. A name found nowhere is returned as it is.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + program;
    if (end > start && IsProgramFile(candidate)) return candidate;
    start = end + 1;
  }
  return program;
}

bool IsWineLauncher(const std::string& program) {
  const std::string name = program.substr(program.rfind('/') + 1);
  return name == "wine" || name == "wine64";
}

ProcessResult RunOnce(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const std::string& work_dir,
                      int timeout_ms, const std::function<bool()>& kill_when) {
  using Clock = std::chrono::steady_clock;
  ProcessResult result;
  if (argv.empty()) return result;
  ChildSpec spec;
  spec.program = argv[0];
  spec.args.assign(argv.begin() + 1, argv.end());
  spec.work_dir = work_dir;
  spec.env.assign(env.begin(), env.end());
  const Clock::time_point start = Clock::now();
  std::unique_ptr<ChildProcess> child;
  if (const Status started = ChildProcess::Start(spec, &child); !started.ok()) {
    result.err = started.Message();
    return result;
  }
  const Clock::time_point deadline = start + std::chrono::milliseconds(timeout_ms);
  // kill_when is asked this often.
  constexpr auto kKillCheck = std::chrono::milliseconds(2);
  std::optional<ChildExit> exit;
  while (
      !(exit = child->Wait(kill_when ? std::min(deadline, Clock::now() + kKillCheck) : deadline))) {
    result.timed_out = Clock::now() >= deadline;
    result.killed = !result.timed_out && kill_when && kill_when();
    if (result.timed_out || result.killed) {
      child->Kill();
      exit = child->Wait(Clock::time_point::max());
      break;
    }
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.out = child->Output();
  result.err = child->Errors();
  if (exit) result.status = exit->signalled ? 128 + exit->code : exit->code;
  return result;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& work_dir,
                         int timeout_ms, const std::function<bool()>& kill_when) {
  ProcessResult result = RunOnce(argv, env, work_dir, timeout_ms, kill_when);
  // On a loaded machine Wine now and then ends a program with status 1 before it has run: not a
  // byte on either stream, though both programs write a line before anything else. Such a start
  // did nothing, so it is made again, a bounded number of times.
  for (int again = 0;
       again < 2 && !argv.empty() && IsWineLauncher(argv[0]) && result.status == 1 &&
       result.out.empty() && result.err.empty() && !result.timed_out && !result.killed;
       ++again) {
    result = RunOnce(argv, env, work_dir, timeout_ms, kill_when);
  }
  return result;
}

namespace {

// `binary` with `args`, or the program that the variable `exe_variable` names, run through
// VELKCONS_LAUNCHER when that is set.
std::vector<std::string> LaunchedCommand(const char* exe_variable, const char* binary,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> command;
  // The launcher counts only together with a named program; this build's own binary runs directly
  // even when VELKCONS_LAUNCHER is set.
  if (const std::string exe = Env(exe_variable); !exe.empty()) {
    if (const std::string launcher = Env("VELKCONS_LAUNCHER"); !launcher.empty()) {
      command.push_back(ProgramPath(launcher));
    }
    command.push_back(exe);
  } else {
    command.emplace_back(binary);
  }
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// True when the program that `exe_variable` names is started through Wine.
bool RunsUnderWine(const char* exe_variable) {
  return !Env(exe_variable).empty() && IsWineLauncher(Env("VELKCONS_LAUNCHER"));
}

// A path of the Unix file system on Wine's drive Z: ("/tmp/x" is "Z:\\tmp\\x").
std::string WinePath(const std::string& path) {
  std::string seen = "Z:";
  for (char c : path) seen += c == '/' ? '\\' : c;
  return seen;
}

}  // namespace

std::vector<std::string> VelkConsCommand(const std::vector<std::string>& args) {
  return LaunchedCommand("VELKCONS_EXE", VELKCONS_BINARY, args);
}

std::vector<std::string> VelkfleetCommand(const std::vector<std::string>& args) {
  return LaunchedCommand("VELKFLEET_EXE", VELKFLEET_BINARY, args);
}

bool VelkConsRunsUnderWine() { return RunsUnderWine("VELKCONS_EXE"); }

std::string PathSeenByVelkCons(const std::string& path) {
  return VelkConsRunsUnderWine() ? WinePath(path) : path;
}

std::string PathSeenByVelkfleet(const std::string& path) {
  return RunsUnderWine("VELKFLEET_EXE") ? WinePath(path) : path;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is asked before the clock is, so it gets one chance even with a timeout of 0 and
  // another after the last wait.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    WaitForChildren(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace velk
