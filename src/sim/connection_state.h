// What a connection's thread and the accepting thread share about one connection of the
// simulator: whether a request is being served, since when the connection has been idle, and
// whether the server took it back to make room for a new client. A connection is taken back
// only between requests, so that no request in flight loses its answer.
#ifndef VELKCONS_SIM_CONNECTION_STATE_H_
#define VELKCONS_SIM_CONNECTION_STATE_H_

#include <atomic>
#include <chrono>
#include <optional>

namespace velk::sim {

class ConnectionState {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionState() : idle_since_(Clock::now().time_since_epoch().count()) {}

  // The connection's thread, when a request begins to arrive: false when the connection was
  // taken back and is to end.
  bool BeginRequest();
  // The connection's thread, once the answer is out: the connection is idle from now on.
  void EndRequest();
  // The accepting thread: takes an idle connection back; false while a request is served or
  // when it was taken back already.
  bool TakeBack();

  bool taken_back() const { return state_ == kTakenBack; }
  // Since when no request has been served: none while one is.
  std::optional<Clock::time_point> idle_since() const;

 private:
  enum State { kIdle, kBusy, kTakenBack };

  std::atomic<int> state_{kIdle};
  std::atomic<Clock::rep> idle_since_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_CONNECTION_STATE_H_
