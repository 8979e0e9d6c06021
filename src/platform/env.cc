/*
 * Answers the Env calls with the real clocks, TCP sockets and child processes.
 */
#include "platform/env.h"

#include <utility>

#include "platform/socket.h"

namespace velk {
namespace {

class SystemEnv final : public Env {
 public:
  SteadyTime Now() override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() override { return std::chrono::system_clock::now(); }
  std::unique_ptr<StreamSocket> NewSocket() override { return std::make_unique<TcpSocket>(); }
  Status StartChild(const ChildSpec& spec, std::unique_ptr<RunningChild>* child) override {
    std::unique_ptr<ChildProcess> started;
    const Status status = ChildProcess::Start(spec, &started);
    *child = std::move(started);
    return status;
  }
  // The velk:: prefix reaches the free function; without it the method would call itself.
  void WaitForChildren(SteadyTime deadline) override { velk::WaitForChildren(deadline); }
};

}  // namespace

Env& Env::Default() {
  // Made on the first call and not deleted, so it stays usable while other statics are destroyed.
  static Env* const env = new SystemEnv;
  return *env;
}

}  // namespace velk
