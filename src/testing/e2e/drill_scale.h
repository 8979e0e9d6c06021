// The pieces every end-to-end drill shares: a simulated scale with a seeded memory in a folder
// of its own, the loader run against it, and the checks that neither program left a sanitizer
// report behind.
#ifndef VELKCONS_TESTING_E2E_DRILL_SCALE_H_
#define VELKCONS_TESTING_E2E_DRILL_SCALE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {

// How long the loader waits for each answer in the drills: short, so that a silent scale costs
// little, and far above what a loopback answer takes.
inline constexpr char kDrillTimeoutMs[] = "300";

class DrillScale {
 public:
  // A scale whose database starts with `seed_json` (the form of `velkscale load`; empty: an
  // empty memory).
  explicit DrillScale(const std::string& seed_json = "");
  ~DrillScale();

  // Starts `velkscale serve` on the database with these further arguments (faults). Fails the
  // test and returns false when it does not come up.
  bool Serve(const std::vector<std::string>& args = {});
  uint16_t port() const { return simulator_->port(); }
  std::string port_text() const { return simulator_->port_text(); }
  SimulatorProcess& process() { return *simulator_; }

  // Stops the simulator with SIGTERM: it must end with status 0 and a log without sanitizer
  // reports. A scale that was killed is only reaped.
  void Stop();
  // The memory, as `velkscale dump` gives it (the simulator may be running).
  nlohmann::json Memory() const;
  const std::string& db() const { return db_; }

 private:
  TempDir dir_;
  std::string db_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

// Runs VelkCons 127.0.0.1 in `work_dir` against `port`, with the drills' answer timeout and
// `env` added. Checks that it ended by itself and left no sanitizer report on standard error.
ProcessResult RunVelkCons(const std::string& work_dir, const std::string& port,
                          const std::map<std::string, std::string>& env = {},
                          int timeout_ms = 60000);

// `size` bytes of every value, the same for the same seed on every run.
std::string Garbage(size_t size, unsigned seed);

// True when `text` holds a report of AddressSanitizer, LeakSanitizer or UBSan.
bool HasSanitizerReport(const std::string& text);

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_DRILL_SCALE_H_
