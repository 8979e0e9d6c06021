// What the program asks of the system that a test wants to stand in for: the clocks and the
// link's sockets.
// Code takes an Env (the real one by default) rather than asking the system itself; a test
// derives from EnvWrapper and overrides only what it fakes.
#ifndef VELKCONS_PLATFORM_ENV_H_
#define VELKCONS_PLATFORM_ENV_H_

#include <chrono>
#include <memory>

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
};

// Forwards every call to `target`, which must outlive it.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}

  Env* target() const { return target_; }

  SteadyTime Now() override { return target_->Now(); }
  WallTime WallNow() override { return target_->WallNow(); }
  std::unique_ptr<StreamSocket> NewSocket() override { return target_->NewSocket(); }

 private:
  Env* target_;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_ENV_H_
