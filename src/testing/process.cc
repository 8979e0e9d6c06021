/*
 * Forks and executes a program with its output and error on two pipes, and drains both from one
 * poll loop so that neither can fill up and stall the child. The loop ends at end of file on both
 * pipes, at the deadline, or when kill_when says so. The child is then reaped and its wait status
 * folded into one number. A failed pipe or fork returns early with the result's default status.
 */
#include "testing/process.h"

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
    // An inherited variable that env also names is dropped here, so the child gets each such name
    // once, with env's value.
    if (env.count(text.substr(0, text.find('='))) == 0) variables.push_back(text);
  }
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
  return variables;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& work_dir,
                         int timeout_ms, const std::function<bool()>& kill_when) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC closes these descriptors at exec; the copies dup2 makes for the standard streams do
  // not carry the flag and stay open.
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
  // These pointers lead into the strings of variables, which must stay unchanged until execve.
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
    // Reached only when execve fails, which the parent then sees as status 127. _exit skips the
    // exit handlers and stream buffers inherited from the parent.
    _exit(127);
  }
  // While the parent held a write end, its read would never see end of file.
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
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (kill_when && kill_when()) {
      result.killed = true;
      kill(pid, SIGKILL);
      break;
    }
    constexpr long kKillCheckMs = 2;
    // With kill_when the wait is at most 2 ms: 500 ms left waits 2, 1 ms left waits 1. An
    // interrupted poll goes round again and works out the time left anew.
    if (poll(fds, 2, static_cast<int>(kill_when ? std::min(left, kKillCheckMs) : left)) < 0) {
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
        // poll skips a negative descriptor, so the other stream keeps its slot.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    // A child ended by SIGKILL (9) reports 137.
    result.status = 128 + WTERMSIG(wait_status);
  }
  return result;
}

}  // namespace velk
