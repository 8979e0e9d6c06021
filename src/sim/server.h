// The simulator's TCP server: accepts connections one after another and several at once, a
// thread for each, and answers the request frames through the ScaleService, those that arrived
// together as one batch with one commit for their writes. A malformed frame, a missing or late
// handshake, a peer that stalls inside a frame or stays idle too long ends that connection
// only, with the reason in the log. Idle connections never keep a new client out: when every
// place is taken, the connection idle longest makes room.
#ifndef VELKCONS_SIM_SERVER_H_
#define VELKCONS_SIM_SERVER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "sim/connection_state.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/scale_service.h"

namespace velk::sim {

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
};

class Server {
 public:
  Server(ScaleService& service, Faults& faults, Log& log, const ServerLimits& limits = {})
      : service_(service), faults_(faults), log_(log), limits_(limits) {}
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Listen(const std::string& bind, uint16_t port, std::string* error);
  uint16_t port() const { return listener_.port(); }

  // Serves until `stop` becomes true, then ends every connection and returns; a stop is seen
  // within about a tenth of a second, also by a connection in the middle of a frame.
  void Run(const std::atomic<bool>& stop);

 private:
  // The socket stays open until its thread has been joined, so that a stop can shut it down
  // from the accepting thread.
  struct Connection {
    TcpSocket socket;
    std::thread thread;
    ConnectionState state;
    std::atomic<bool> done{false};
  };

  void Serve(Connection& connection, const std::atomic<bool>& stop);
  // Joins the threads of the connections that ended; all of them when `all`.
  void Reap(bool all);
  // Closes the connection idle longest and joins its thread; false when every connection is
  // serving a request.
  bool MakeRoom();

  ScaleService& service_;
  Faults& faults_;
  Log& log_;
  const ServerLimits limits_;
  TcpListener listener_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SERVER_H_
