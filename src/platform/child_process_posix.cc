#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

extern char** environ;

namespace velk {

struct ChildProcess::Handles {
  pid_t pid = -1;
  // The unlinked files that hold a captured standard output and error; -1 when not captured.
  int out = -1;
  int err = -1;

  ~Handles() {
    for (int fd : {out, err}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

namespace {

using Clock = std::chrono::steady_clock;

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

std::string ErrorText(int error) { return std::strerror(error); }

// A file of its own in the temporary folder, already unlinked, so that nothing is left behind.
Status OpenScratch(int* fd) {
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/velk-child-XXXXXX";
  const int opened = ::mkostemp(name.data(), O_CLOEXEC);
  if (opened < 0) {
    return Status::Error("cannot make a scratch file in " + name.substr(0, name.rfind('/')) + ": " +
                         ErrorText(errno));
  }
  ::unlink(name.c_str());
  *fd = opened;
  return Status();
}

// Opens `path` for a child's output: created or emptied, and only a regular file. O_NOFOLLOW
// refuses a symbolic link, O_NONBLOCK keeps a FIFO from holding the open, and the check after
// the open refuses whatever else is not a regular file before anything is truncated.
Status OpenOutputFile(const std::string& path, int* fd) {
  const int opened = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  const int open_error = errno;
  struct stat info {};
  if (opened < 0 && open_error != ELOOP && open_error != ENXIO) {
    return Status::Error("cannot write " + path + ": " + ErrorText(open_error));
  }
  // ELOOP: the name is a symbolic link; ENXIO: a FIFO that nothing reads.
  if (opened < 0 || ::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (opened >= 0) ::close(opened);
    return Status::Invalid("cannot write " + path + ": not a regular file");
  }
  if (::ftruncate(opened, 0) != 0 || ::fcntl(opened, F_SETFL, 0) != 0) {
    const Status failed = Status::Error("cannot write " + path + ": " + ErrorText(errno));
    ::close(opened);
    return failed;
  }
  *fd = opened;
  return Status();
}

Status OpenNull(int flags, int* fd) {
  const int opened = ::open("/dev/null", flags | O_CLOEXEC);
  if (opened < 0) return Status::Error("cannot open /dev/null: " + ErrorText(errno));
  *fd = opened;
  return Status();
}

// Where a standard output or error goes, into *fd; `*captured` gets a second descriptor of a
// scratch file.
Status OpenOutput(const ChildOutput& output, int* captured, int* fd) {
  switch (output.kind) {
    case ChildOutput::Kind::kFile:
      return OpenOutputFile(output.path, fd);
    case ChildOutput::Kind::kDiscard:
      return OpenNull(O_WRONLY, fd);
    case ChildOutput::Kind::kCapture:
      break;
  }
  int scratch = -1;
  if (Status made = OpenScratch(&scratch); !made.ok()) return made;
  *captured = ::fcntl(scratch, F_DUPFD_CLOEXEC, 0);
  if (*captured < 0) {
    const Status failed = Status::Error("cannot keep the child's output: " + ErrorText(errno));
    ::close(scratch);
    return failed;
  }
  *fd = scratch;
  return Status();
}

// Standard input, into *fd: /dev/null, or a scratch file that holds `bytes`.
Status OpenInput(const std::string& bytes, int* fd) {
  if (bytes.empty()) return OpenNull(O_RDONLY, fd);
  int scratch = -1;
  if (Status made = OpenScratch(&scratch); !made.ok()) return made;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(scratch, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const Status failed = Status::Error("cannot write the child's input: " + ErrorText(errno));
      ::close(scratch);
      return failed;
    }
    done += static_cast<size_t>(wrote);
  }
  ::lseek(scratch, 0, SEEK_SET);
  *fd = scratch;
  return Status();
}

// What the child reports through the pipe when it cannot get to exec.
struct StartFailure {
  int stage;  // 0: the folder, 1: exec
  int error;
};

std::string ReadCaptured(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return {};
  std::string bytes(std::min(static_cast<size_t>(info.st_size), kMaxCapturedBytes), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// To the child's process group, and to the child alone when it has none (a setpgid that
// failed), so that no child is left running.
void SignalChild(pid_t pid, int signal_number) {
  if (::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
}

// A wait of one thread may take the wake-up byte of a child that another thread waits for, so
// a Wait looks again at least this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

}  // namespace

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Status ChildProcess::Start(const ChildSpec& spec, std::unique_ptr<ChildProcess>* child) {
  child->reset();
  WatchChildren();
  auto handles = std::make_unique<Handles>();
  int report[2] = {-1, -1};
  int in = -1;
  int out = -1;
  int err = -1;
  Status status = OpenInput(spec.input, &in);
  if (status.ok()) status = OpenOutput(spec.out, &handles->out, &out);
  if (status.ok()) status = OpenOutput(spec.err, &handles->err, &err);
  auto close_all = [&] {
    for (int fd : {in, out, err, report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (status.ok() && ::pipe2(report, O_CLOEXEC) != 0) {
    status = Status::Error("cannot set up the child: " + ErrorText(errno));
  }
  if (!status.ok()) {
    close_all();
    return status;
  }

  // Everything the child needs is built before the fork: after it, only system calls (a lock
  // another thread held at the fork, such as the allocator's, stays taken in the child).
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
    close_all();
    return Status::Error("cannot start " + spec.program + ": " + ErrorText(fork_errno));
  }
  ::setpgid(pid, pid);
  StartFailure failure{};
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close_all();
  if (got == static_cast<ssize_t>(sizeof failure)) {
    // The child has exited; reap it here so that no zombie is left.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Status::Error(failure.stage == 0
                             ? "cannot enter " + spec.work_dir + ": " + ErrorText(failure.error)
                             : "cannot start " + spec.program + ": " + ErrorText(failure.error));
  }
  handles->pid = pid;
  child->reset(new ChildProcess(std::move(handles)));
  return Status();
}

ChildProcess::~ChildProcess() {
  if (exit_) return;
  Kill();
  while (::waitpid(handles_->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<ChildExit> ChildProcess::Poll() {
  if (exit_) return exit_;
  int status = 0;
  rusage usage{};
  if (::wait4(handles_->pid, &status, WNOHANG, &usage) != handles_->pid) return std::nullopt;
  ChildExit exit = WIFSIGNALED(status) ? ChildExit{true, WTERMSIG(status)}
                                       : ChildExit{false, WEXITSTATUS(status)};
  exit.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  exit.peak_memory_kib = usage.ru_maxrss;
  exit_ = exit;
  return exit_;
}

std::optional<ChildExit> ChildProcess::Wait(Clock::time_point deadline) {
  for (;;) {
    if (std::optional<ChildExit> exit = Poll()) return exit;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    WaitForChildren(std::min(deadline, now + kWaitSlice));
  }
}

void ChildProcess::Terminate() {
  if (!exit_) SignalChild(handles_->pid, SIGTERM);
}

void ChildProcess::Interrupt() {
  if (!exit_) SignalChild(handles_->pid, SIGINT);
}

void ChildProcess::Kill() {
  if (!exit_) SignalChild(handles_->pid, SIGKILL);
}

void ChildProcess::EndGroup() {
  if (!exit_) {
    SignalChild(handles_->pid, SIGKILL);
    return;
  }
  // The group keeps the child's id while any member lives, so no other process can hold it;
  // the child's own id alone may have been given to another process by now.
  ::kill(-handles_->pid, SIGKILL);
}

std::string ChildProcess::Output() const { return ReadCaptured(handles_->out); }

std::string ChildProcess::Errors() const { return ReadCaptured(handles_->err); }

int ChildProcess::id() const { return handles_->pid; }

void WaitForChildren(Clock::time_point deadline) {
  WatchChildren();
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

std::string ProgramFileName(const std::string& name) { return name; }

}  // namespace velk
