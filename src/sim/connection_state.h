// What a connection's thread and the accepting thread share about one connection of the
// simulator: what the connection is doing, since when, and whether the server took it back to
// give its place to a new client. The connection's thread says what it does; the accepting
// thread takes a connection back only while it waits on its peer, never while it serves.
#ifndef VELKCONS_SIM_CONNECTION_STATE_H_
#define VELKCONS_SIM_CONNECTION_STATE_H_

#include <atomic>
#include <chrono>
#include <cstdint>

namespace velk::sim {

class ConnectionState {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Activity : uint8_t {
    kServing,            // doing requests: never taken back
    kAwaitingHandshake,  // accepted, the handshake not yet whole
    kAwaitingRequest,    // between two requests
    kAwaitingFrame,      // the rest of a frame begun
    kAwaitingTaker,      // an answer waits for the peer to make room for it
  };

  // What the connection was doing when looked at; `since` to the millisecond.
  struct Seen {
    Activity activity = Activity::kServing;
    Clock::time_point since;
    bool taken_back = false;
    uint64_t word = 0;  // the whole state, so that a change in between is noticed
  };

  // Awaiting the handshake from now on.
  ConnectionState();

  // The connection's thread: what it does from `since` on. False, changing nothing, once the
  // connection was taken back: it is then to end.
  bool Set(Activity activity, Clock::time_point since = Clock::now());
  Seen Look() const;
  // The accepting thread: takes the connection back if it is still as `seen`; false when it has
  // moved on since, or was taken back already.
  bool TakeBack(const Seen& seen);

 private:
  // The activity, the taken-back flag and the start in milliseconds in one word, so that one
  // compare-and-swap judges all three.
  static uint64_t Pack(Activity activity, bool taken_back, Clock::time_point since);

  std::atomic<uint64_t> word_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_CONNECTION_STATE_H_
