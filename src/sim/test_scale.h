// The simulated scale of the simulator's own tests: a store with its faults and its service,
// and the log kept in memory.
#ifndef VELKCONS_SIM_TEST_SCALE_H_
#define VELKCONS_SIM_TEST_SCALE_H_

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "sim/faults.h"
#include "sim/log.h"
#include "sim/scale_service.h"
#include "sim/store.h"

namespace velk::sim {

class TestScale {
 public:
  // The store at `path` (":memory:" keeps nothing); `log_requests` as for Log.
  explicit TestScale(const std::string& path = ":memory:", bool log_requests = true)
      : log_(log_text_, log_requests) {
    const Status opened = Store::Open(path, &store_);
    EXPECT_TRUE(opened.ok()) << opened.Message();
    if (store_) service_ = std::make_unique<ScaleService>(*store_, faults_, log_);
  }

  Store& store() { return *store_; }
  ScaleService& service() { return *service_; }
  Faults& faults() { return faults_; }
  Log& log() { return log_; }
  std::string log_text() const { return log_text_.str(); }

 private:
  std::ostringstream log_text_;
  Log log_;
  Faults faults_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ScaleService> service_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_TEST_SCALE_H_
