// The simulator's TCP server: accepts connections one after another and several at once, a
// thread for each, and answers each request frame through the ScaleService. A malformed frame,
// a missing handshake or a peer that stalls inside a frame ends that connection only, with the
// reason in the log.
#ifndef VELKCONS_SIM_SERVER_H_
#define VELKCONS_SIM_SERVER_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/scale_service.h"

namespace velk::sim {

class Server {
 public:
  Server(ScaleService& service, Faults& faults, Log& log)
      : service_(service), faults_(faults), log_(log) {}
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
    std::atomic<bool> done{false};
  };

  void Serve(TcpSocket& socket, const std::atomic<bool>& stop);
  // Joins the threads of the connections that ended; all of them when `all`.
  void Reap(bool all);

  ScaleService& service_;
  Faults& faults_;
  Log& log_;
  TcpListener listener_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SERVER_H_
