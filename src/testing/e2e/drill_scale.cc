/*
 * Works on the scale only through the simulator's own commands: load fills the database, serve
 * runs on it in a child process and dump reads it back. The database path outlives each process,
 * so what one Serve stored is there for the next.
 */
#include "testing/e2e/drill_scale.h"

#include <gtest/gtest.h>

#include <random>

namespace velk {

// `db_` is built from `dir_`, so `dir_` has to stay declared before it.
DrillScale::DrillScale(const std::string& seed_json) : db_(dir_.File("scale.db")) {
  if (seed_json.empty()) return;
  dir_.Write("seed.json", seed_json);
  ProcessResult load =
      RunProcess({VELKSCALE_BINARY, "load", "--db", db_, dir_.File("seed.json")}, {}, "");
  EXPECT_EQ(load.status, 0) << load.err;
}

DrillScale::~DrillScale() {
  if (simulator_) Stop();
}

bool DrillScale::Serve(const std::vector<std::string>& args) {
  // The old simulator goes before the new one starts, so the two never share the database.
  simulator_.reset();
  const Status started = SimulatorProcess::Start({db_, args}, &simulator_);
  EXPECT_NE(simulator_, nullptr) << started.Message();
  return simulator_ != nullptr;
}

void DrillScale::Stop() {
  if (!simulator_) return;
  if (simulator_->pid() > 0) {
    EXPECT_EQ(simulator_->Stop(), 0) << simulator_->log();
  }
  // The log is copied because reset destroys its owner.
  const std::string log = simulator_->log();
  EXPECT_FALSE(HasSanitizerReport(log)) << log;
  simulator_.reset();
}

nlohmann::json DrillScale::Memory() const {
  ProcessResult dump = RunProcess({VELKSCALE_BINARY, "dump", "--db", db_}, {}, "");
  EXPECT_EQ(dump.status, 0) << dump.err;
  return nlohmann::json::parse(dump.out, nullptr, false);
}

ProcessResult RunVelkCons(const std::string& work_dir, const std::string& port,
                          const std::map<std::string, std::string>& env, int timeout_ms) {
  std::map<std::string, std::string> all = {{"VELKSM_PORT", port},
                                            {"VELKSM_TIMEOUT_MS", kDrillTimeoutMs}};
  // The caller's values are set last, so they can replace the port and the timeout.
  for (const auto& [name, value] : env) all[name] = value;
  ProcessResult result = RunProcess(VelkConsCommand({"127.0.0.1"}), all, work_dir, timeout_ms);
  EXPECT_FALSE(result.timed_out) << "VelkCons did not end within " << timeout_ms << " ms";
  EXPECT_FALSE(HasSanitizerReport(result.err)) << result.err;
  return result;
}

std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // The engine's raw output is fixed by the C++ standard, which a distribution's is not.
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// UBSan reports say "runtime error:" and may lack the word Sanitizer.
bool HasSanitizerReport(const std::string& text) {
  return text.find("Sanitizer") != std::string::npos ||
         text.find("runtime error:") != std::string::npos;
}

}  // namespace velk
