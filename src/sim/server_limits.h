// The bounds the simulator's server puts on each connection, and on how it shares its places
// between the clients: what a connection may make the simulator wait for before it is closed,
// and how long it may keep a newcomer out.
#ifndef VELKCONS_SIM_SERVER_LIMITS_H_
#define VELKCONS_SIM_SERVER_LIMITS_H_

#include <cstddef>

namespace velk::sim {

// How long a wait of the server lasts before it looks at the stop flag and the bounds again.
inline constexpr int kTickMs = 100;

struct ServerLimits {
  // Connections served at once.
  size_t max_connections = 32;
  // The handshake must have arrived this long after the connection was accepted.
  int handshake_ms = 10000;
  // A connection that sends no request for this long is closed.
  int idle_ms = 600000;
  // Once a frame has begun, the rest of it must arrive within this time; an answer must be
  // taken within it too.
  int frame_ms = 10000;
  // When every place is taken, a newcomer takes the place of a connection that has sent no
  // request for this long...
  int take_back_idle_ms = 5000;
  // ...or that has kept the simulator waiting this long for what it owes: its handshake, the
  // rest of a frame begun, or room for an answer. A client whose frames arrive whole, and who
  // takes its answers, never waits that long on its own.
  int take_back_stalled_ms = 1000;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SERVER_LIMITS_H_
