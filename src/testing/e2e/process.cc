#include "testing/e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace velk {
namespace {

// This process's environment with `env` set on top, as NAME=VALUE strings.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (env.count(text.substr(0, text.find('='))) == 0) variables.push_back(text);
  }
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
  return variables;
}

// The environment variable `name`; empty when unset.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// `program` as a path: a name without a folder is looked up in PATH, as a shell would.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string path = Env("PATH");
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& work_dir,
                         int timeout_ms, const std::function<bool()>& kill_when) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  // The child of a process with threads may only make async-signal-safe calls before exec (a
  // lock another thread held at the fork, such as the allocator's, stays taken in the child),
  // so the arguments and the environment are built here.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> variables = ChildEnvironment(env);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (!work_dir.empty() && chdir(work_dir.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), environment.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  auto deadline = start + std::chrono::milliseconds(timeout_ms);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  int wait_status = 0;
  bool exited = false;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timed_out = !exited;
      if (!exited) kill(pid, SIGKILL);
      break;
    }
    if (!exited && kill_when && kill_when()) {
      result.killed = true;
      kill(pid, SIGKILL);
      break;
    }
    // The pipes may outlive the program: a process it started can hold them open (Wine starts
    // its services so on its first run in a prefix). Once the program has ended and the pipes
    // stay quiet, what it wrote has all been read.
    constexpr int64_t kExitCheckMs = 100;
    constexpr int64_t kKillCheckMs = 2;
    const int64_t slice = std::min<int64_t>(left, kill_when ? kKillCheckMs : kExitCheckMs);
    int ready = poll(fds, 2, static_cast<int>(slice));
    if (ready < 0) continue;
    if (ready == 0) {
      if (exited) break;
      exited = waitpid(pid, &wait_status, WNOHANG) == pid;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (!exited) waitpid(pid, &wait_status, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    result.status = 128 + WTERMSIG(wait_status);
  }
  return result;
}

std::vector<std::string> VelkConsCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (const std::string exe = Env("VELKCONS_EXE"); !exe.empty()) {
    if (const std::string launcher = Env("VELKCONS_LAUNCHER"); !launcher.empty()) {
      command.push_back(ProgramPath(launcher));
    }
    command.push_back(exe);
  } else {
    command.emplace_back(VELKCONS_BINARY);
  }
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

bool VelkConsRunsUnderWine() {
  if (Env("VELKCONS_EXE").empty()) return false;
  const std::string launcher = Env("VELKCONS_LAUNCHER");
  const std::string program = launcher.substr(launcher.rfind('/') + 1);
  return program == "wine" || program == "wine64";
}

std::string PathSeenByVelkCons(const std::string& path) {
  if (!VelkConsRunsUnderWine()) return path;
  std::string seen = "Z:";
  for (char c : path) seen += c == '/' ? '\\' : c;
  return seen;
}

}  // namespace velk
