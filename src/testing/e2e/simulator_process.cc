#include "testing/e2e/simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// Reads from `fd` up to the first line end, giving up at `deadline`.
bool ReadLine(int fd, Clock::time_point deadline, std::string* line) {
  line->clear();
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

}  // namespace

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(const SimulatorOptions& options,
                                                          std::string* error, int timeout_ms) {
  std::unique_ptr<SimulatorProcess> sim(new SimulatorProcess());
  char log_template[] = "/tmp/velkscale-log-XXXXXX";
  int log_fd = mkostemp(log_template, O_CLOEXEC);
  int out[2];
  if (log_fd < 0 || pipe2(out, O_CLOEXEC) != 0) {
    *error = "cannot make the simulator's pipe or log file";
    if (log_fd >= 0) close(log_fd);
    return nullptr;
  }
  sim->log_path_ = log_template;
  std::vector<std::string> args = {
      VELKSCALE_BINARY, "serve",    "--port",   "0",
      "--db",           options.db, "--scales", std::to_string(options.scales)};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    close(out[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(log_fd);
  if (pid < 0) {
    close(out[0]);
    *error = "cannot fork";
    return nullptr;
  }
  sim->pid_ = pid;
  // One "listening on" line for each scale.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string prefix = "listening on 127.0.0.1:";
  std::string line;
  while (sim->ports_.size() < static_cast<size_t>(options.scales)) {
    if (!ReadLine(out[0], deadline, &line) || line.rfind(prefix, 0) != 0) {
      close(out[0]);
      *error = "the simulator did not start: \"" + line + "\" " + sim->log();
      return nullptr;
    }
    sim->ports_.push_back(static_cast<uint16_t>(std::atoi(line.c_str() + prefix.size())));
  }
  close(out[0]);
  return sim;
}

SimulatorProcess::~SimulatorProcess() {
  Kill();
  if (!log_path_.empty()) std::remove(log_path_.c_str());
}

int SimulatorProcess::Reap(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || done < 0) {
      pid_ = -1;
      if (done < 0) return -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int SimulatorProcess::Stop(int signal_number, int timeout_ms) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int status = Reap(timeout_ms);
  if (pid_ > 0) {
    Kill();
    return -1;
  }
  return status;
}

void SimulatorProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string SimulatorProcess::log() const {
  std::ifstream in(log_path_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SimulatorProcess::LogHas(const std::string& text, int timeout_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (log().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velk
