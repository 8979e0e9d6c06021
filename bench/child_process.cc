#include "bench/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace velk::bench {
namespace {

// Kills `pid` unless Cancel comes first.
class Watchdog {
 public:
  Watchdog(pid_t pid, double seconds)
      : thread_([this, pid, seconds] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return cancelled_; })) {
            fired_ = true;
            kill(pid, SIGKILL);
          }
        }) {}
  ~Watchdog() { Cancel(); }

  // True when the child had to be killed.
  bool Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    done_.notify_one();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool cancelled_ = false;
  bool fired_ = false;
  std::thread thread_;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

long OwnAnonKib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  constexpr std::string_view kKey = "RssAnon:";
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) == 0) return std::strtol(line.c_str() + kKey.size(), nullptr, 10);
  }
  return 0;
}

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& work_dir,
                  const std::string& out_path, const std::string& err_path,
                  double timeout_seconds) {
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (!env.contains(text.substr(0, text.find('=')))) env_texts.push_back(text);
  }
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const std::string out = out_path.empty() ? "/dev/null" : out_path;
  const std::string err = err_path.empty() ? "/dev/null" : err_path;

  ChildRun run;
  run.parent_anon_kib = OwnAnonKib();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int in_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || (!work_dir.empty() && chdir(work_dir.c_str()) != 0)) {
      _exit(127);
    }
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  Watchdog watchdog(pid, timeout_seconds);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return run;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.timed_out = watchdog.Cancel();
  run.max_rss_kib = usage.ru_maxrss;
  run.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ChildRun MeasureChild(const std::string& measure_binary, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, const std::string& work_dir,
                      const std::string& out_path, const std::string& err_path,
                      double timeout_seconds) {
  const std::string result_path = (work_dir.empty() ? "." : work_dir) + "/measure.result";
  std::vector<std::string> args = {measure_binary, result_path, std::to_string(timeout_seconds),
                                   work_dir,       out_path,    err_path};
  args.insert(args.end(), argv.begin(), argv.end());
  ChildRun launcher = RunChild(args, env, "", "", err_path.empty() ? "" : err_path + ".measure",
                               timeout_seconds + 10);
  ChildRun run;
  std::ifstream in(result_path);
  if (launcher.status != 0 || !(in >> run.status >> run.seconds >> run.cpu_seconds >>
                                run.max_rss_kib >> run.timed_out >> run.parent_anon_kib)) {
    run = ChildRun{};
    run.timed_out = launcher.timed_out;
  }
  std::remove(result_path.c_str());
  return run;
}

int MeasureMain(int argc, const char* const* argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: velk_measure RESULT TIMEOUT DIR OUT ERR PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<std::string> program(argv + 6, argv + argc);
  ChildRun run = RunChild(program, {}, argv[3], argv[4], argv[5], std::atof(argv[2]));
  std::ofstream out(argv[1], std::ios::trunc);
  out.precision(9);
  out << run.status << ' ' << run.seconds << ' ' << run.cpu_seconds << ' ' << run.max_rss_kib << ' '
      << run.timed_out << ' ' << run.parent_anon_kib << '\n';
  out.close();
  return out ? 0 : 1;
}

}  // namespace velk::bench
