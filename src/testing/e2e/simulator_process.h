// The scale simulator as a child process of a test: `velkscale serve` on a free loopback port,
// killed and reaped at the latest when the object goes.
#ifndef VELKCONS_TESTING_E2E_SIMULATOR_PROCESS_H_
#define VELKCONS_TESTING_E2E_SIMULATOR_PROCESS_H_

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/status.h"

namespace velk {

struct SimulatorOptions {
  // The database; the default keeps nothing.
  std::string db = ":memory:";
  // Further arguments of `serve`, such as {"--fault", "WritePLU:8=-1"}.
  std::vector<std::string> args;
  // Scales served by the one process, each with its own memory (`serve --scales`); with a file
  // database, scale K keeps it in the file named with -K before the extension.
  int scales = 1;
};

class SimulatorProcess {
 public:
  // Starts the simulator into *sim and waits, at most `timeout_ms`, for its "listening on" line.
  // Fails, *sim null, when it did not come up: the message has what it said and its log.
  static Status Start(const SimulatorOptions& options, std::unique_ptr<SimulatorProcess>* sim,
                      int timeout_ms = 10000);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // The first scale's port; ports() has one per scale.
  uint16_t port() const { return ports_.front(); }
  const std::vector<uint16_t>& ports() const { return ports_; }
  // The port as text, for VELKSM_PORT.
  std::string port_text() const { return std::to_string(port()); }
  // The system's id while it runs; -1 once it has been stopped or killed.
  int pid() const;

  // Sends `signal_number` (SIGTERM by default, or SIGINT) and waits at most `timeout_ms` for the
  // exit; gives the exit status, or -1 when the simulator had to be killed.
  int Stop(int signal_number = SIGTERM, int timeout_ms = 5000);
  // SIGKILL, as a crash would end it.
  void Kill();
  // What it wrote on standard error so far: its log.
  std::string log() const;
  // Whether `text` is in the log, or gets there within `timeout_ms`: a connection's thread logs
  // its end while the next connection may already be served.
  bool LogHas(const std::string& text, int timeout_ms = 5000) const;

 private:
  SimulatorProcess() = default;

  std::unique_ptr<ChildProcess> child_;
  bool ended_ = false;
  std::vector<uint16_t> ports_;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_SIMULATOR_PROCESS_H_
