#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

extern char** environ;

namespace velk {
namespace {

// SIGCHLD writes a byte here, so that a wait in poll() wakes up even when the child ended
// between the last look and the wait.
int child_pipe[2] = {-1, -1};

void OnChildSignal(int) {
  const int saved = errno;
  char byte = 0;
  (void)!::write(child_pipe[1], &byte, 1);
  errno = saved;
}

void WatchChildren() {
  static const bool installed = [] {
    if (::pipe2(child_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnChildSignal;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
    return true;
  }();
  (void)installed;
}

// This process's environment with `extra` set on top.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    values[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
  for (const auto& [name, value] : extra) values[name] = value;
  std::vector<std::string> env;
  env.reserve(values.size());
  for (const auto& [name, value] : values) env.push_back(name + "=" + value);
  return env;
}

int OpenOutput(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// What the child reports through the pipe when it cannot get to exec.
struct StartFailure {
  int stage;  // 0: the folder, 1: exec
  int error;
};

}  // namespace

std::string DescribeExit(const ChildExit& exit) {
  return exit.signalled ? "ended by signal " + std::to_string(exit.code)
                        : "exit status " + std::to_string(exit.code);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildSpec& spec, std::string* error) {
  WatchChildren();
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = OpenOutput(spec.stdout_path);
  const int saved_out_errno = errno;
  const int err = OpenOutput(spec.stderr_path);
  const int saved_err_errno = errno;
  int report[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {in, out, err, report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    *error = out < 0   ? "cannot write " + spec.stdout_path + ": " + std::strerror(saved_out_errno)
             : err < 0 ? "cannot write " + spec.stderr_path + ": " + std::strerror(saved_err_errno)
                       : std::string("cannot set up the child: ") + std::strerror(errno);
    close_all();
    return nullptr;
  }

  // Everything the child needs is built before the fork: after it, only system calls.
  std::vector<std::string> args = {spec.program};
  args.insert(args.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(spec.env);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD}) {
      ::sigaction(signal_number, &action, nullptr);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    StartFailure failure{0, 0};
    if (!spec.work_dir.empty() && ::chdir(spec.work_dir.c_str()) != 0) {
      failure.error = errno;
    } else {
      ::execve(argv[0], argv.data(), envp.data());
      failure = {1, errno};
    }
    (void)!::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  const int fork_errno = errno;
  ::close(report[1]);
  report[1] = -1;
  if (pid < 0) {
    *error = std::string("cannot start ") + spec.program + ": " + std::strerror(fork_errno);
    close_all();
    return nullptr;
  }
  ::setpgid(pid, pid);
  StartFailure failure{};
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close_all();
  std::unique_ptr<ChildProcess> child(new ChildProcess(pid));
  if (got == static_cast<ssize_t>(sizeof failure)) {
    *error = failure.stage == 0
                 ? "cannot enter " + spec.work_dir + ": " + std::strerror(failure.error)
                 : "cannot start " + spec.program + ": " + std::strerror(failure.error);
    // The child has exited; reap it here so that no zombie is left.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child->exit_ = ChildExit{false, 127};
    return nullptr;
  }
  return child;
}

ChildProcess::~ChildProcess() {
  if (exit_) return;
  Kill();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<ChildExit> ChildProcess::Poll() {
  if (exit_) return exit_;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done != pid_) return std::nullopt;
  exit_ = WIFSIGNALED(status) ? ChildExit{true, WTERMSIG(status)}
                              : ChildExit{false, WEXITSTATUS(status)};
  return exit_;
}

namespace {

// To the child's process group, and to the child alone when it has none (a setpgid that
// failed), so that no child is left running.
void SignalChild(int pid, int signal_number) {
  if (::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
}

}  // namespace

void ChildProcess::Terminate() {
  if (!exit_) SignalChild(pid_, SIGTERM);
}

void ChildProcess::Kill() {
  if (!exit_) SignalChild(pid_, SIGKILL);
}

void WaitForChildren(std::chrono::steady_clock::time_point deadline) {
  WatchChildren();
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  if (left > 0) {
    pollfd entry{child_pipe[0], POLLIN, 0};
    ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
  }
  char drain[64];
  while (::read(child_pipe[0], drain, sizeof drain) > 0) {
  }
}

bool IsProgramFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace velk
