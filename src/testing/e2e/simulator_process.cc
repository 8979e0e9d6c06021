#include "testing/e2e/simulator_process.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(const SimulatorOptions& options,
                                                          std::string* error, int timeout_ms) {
  std::unique_ptr<SimulatorProcess> sim(new SimulatorProcess());
  ChildSpec spec;
  spec.program = VELKSCALE_BINARY;
  spec.args = {
      "serve", "--port", "0", "--db", options.db, "--scales", std::to_string(options.scales)};
  spec.args.insert(spec.args.end(), options.args.begin(), options.args.end());
  if (Status started = ChildProcess::Start(spec, &sim->child_); !started.ok()) {
    *error = started.Message();
    return nullptr;
  }
  // One "listening on" line for each scale.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string prefix = "listening on 127.0.0.1:";
  for (;;) {
    const std::string out = sim->child_->Output();
    sim->ports_.clear();
    size_t line_start = 0;
    for (size_t end; (end = out.find('\n', line_start)) != std::string::npos;
         line_start = end + 1) {
      const std::string line = out.substr(line_start, end - line_start);
      if (line.rfind(prefix, 0) != 0) {
        *error = "the simulator did not start: \"" + line + "\" " + sim->log();
        return nullptr;
      }
      sim->ports_.push_back(static_cast<uint16_t>(std::atoi(line.c_str() + prefix.size())));
    }
    if (sim->ports_.size() >= static_cast<size_t>(options.scales)) return sim;
    if (sim->child_->Wait(std::min(deadline, Clock::now() + std::chrono::milliseconds(5))) ||
        Clock::now() >= deadline) {
      *error = "the simulator did not start: \"" + out.substr(line_start) + "\" " + sim->log();
      return nullptr;
    }
  }
}

SimulatorProcess::~SimulatorProcess() { Kill(); }

int SimulatorProcess::pid() const { return ended_ ? -1 : child_->id(); }

int SimulatorProcess::Stop(int signal_number, int timeout_ms) {
  if (ended_) return -1;
  if (signal_number == SIGINT) {
    child_->Interrupt();
  } else {
    child_->Terminate();
  }
  const std::optional<ChildExit> exit =
      child_->Wait(Clock::now() + std::chrono::milliseconds(timeout_ms));
  if (!exit) {
    Kill();
    return -1;
  }
  ended_ = true;
  return exit->signalled ? 128 + exit->code : exit->code;
}

void SimulatorProcess::Kill() {
  if (ended_) return;
  child_->Kill();
  child_->Wait(Clock::time_point::max());
  ended_ = true;
}

std::string SimulatorProcess::log() const { return child_->Errors(); }

bool SimulatorProcess::LogHas(const std::string& text, int timeout_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (log().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velk
