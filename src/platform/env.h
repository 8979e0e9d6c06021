// What the program asks of the system that a test wants to stand in for: the clocks, the
// link's sockets and the child processes.
// Code takes an Env (the real one by default) rather than asking the system itself; a test
// derives from EnvWrapper and overrides only what it fakes.
#ifndef VELKCONS_PLATFORM_ENV_H_
#define VELKCONS_PLATFORM_ENV_H_

#include <chrono>
#include <memory>
#include <string>

#include "platform/child_process.h"
#include "platform/stream_socket.h"

namespace velk {

class Env {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The system's own, shared by the whole program; never destroyed.
  static Env& Default();

  // The monotonic clock that durations are measured with.
  virtual SteadyTime Now() = 0;
  // The calendar time, for the moment a run or a fleet started.
  virtual WallTime WallNow() = 0;
  // A socket not yet connected, for a link to a scale.
  virtual std::unique_ptr<StreamSocket> NewSocket() = 0;
  // A child started into *child as ChildProcess::Start starts it; fails as that does.
  virtual Status StartChild(const ChildSpec& spec, std::unique_ptr<RunningChild>* child) = 0;
  // Blocks until a child may have ended, a signal arrived, or `deadline` (of Now) passed.
  virtual void WaitForChildren(SteadyTime deadline) = 0;
};

// Forwards every call to `target`.
// REQUIRES: `target` outlives the wrapper.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}

  Env* target() const { return target_; }

  SteadyTime Now() override { return target_->Now(); }
  WallTime WallNow() override { return target_->WallNow(); }
  std::unique_ptr<StreamSocket> NewSocket() override { return target_->NewSocket(); }
  Status StartChild(const ChildSpec& spec, std::unique_ptr<RunningChild>* child) override {
    return target_->StartChild(spec, child);
  }
  void WaitForChildren(SteadyTime deadline) override { target_->WaitForChildren(deadline); }

 private:
  Env* target_;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_ENV_H_
