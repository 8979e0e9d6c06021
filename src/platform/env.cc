#include "platform/env.h"

#include "platform/socket.h"

namespace velk {
namespace {

class SystemEnv final : public Env {
 public:
  SteadyTime Now() override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() override { return std::chrono::system_clock::now(); }
  std::unique_ptr<StreamSocket> NewSocket() override { return std::make_unique<TcpSocket>(); }
  std::unique_ptr<RunningChild> StartChild(const ChildSpec& spec, std::string* error) override {
    return ChildProcess::Start(spec, error);
  }
  void WaitForChildren(SteadyTime deadline) override { velk::WaitForChildren(deadline); }
};

}  // namespace

Env& Env::Default() {
  static Env* const env = new SystemEnv;
  return *env;
}

}  // namespace velk
