// The simulator's TCP server: accepts connections one after another and several at once, and
// serves each on a thread of its own (Session). It shares its places fairly: when every place
// is taken, a newcomer gets the place of a connection that keeps it waiting — idle for a while,
// or owing its handshake, the rest of a frame or room for an answer for a shorter while — and
// never that of a connection being served or between two requests of a run. When there is no
// such place, the newcomer is told that the scale is busy.
#ifndef VELKCONS_SIM_SERVER_H_
#define VELKCONS_SIM_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "sim/connection_state.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/scale_service.h"
#include "sim/server_limits.h"

namespace velk::sim {

class Server {
 public:
  Server(ScaleService& service, Faults& faults, Log& log, const ServerLimits& limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on `bind`:`port` (0: a free port); the failure names the step and the address.
  Status Listen(const std::string& bind, uint16_t port);
  // Keeps Nagle's algorithm on for the connections accepted from now on, as many embedded
  // stacks do: small answers wait for the acknowledgement of the ones before.
  void KeepNagle() { nagle_ = true; }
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
  // A newcomer told that the scale is busy. It is closed once it has closed its end, or after a
  // while: closing it with its handshake unread could reset the connection before the client
  // reads the answer.
  struct Refusal {
    TcpSocket socket;
    Deadline until;
  };

  void Start(TcpSocket socket, const std::atomic<bool>& stop);
  // Whether the newcomer gets a place, made for it if need be.
  bool HasRoom();
  // Joins the threads of the connections that ended; all of them when `all`.
  void Reap(bool all);
  // Takes back the connection that kept the simulator waiting longest past its bound, and
  // joins its thread; false when none did.
  bool MakeRoom();
  // A client that closed its connection to open the next one at once may find its old place
  // not yet given up: waits a moment for a connection whose peer left to end; false when none
  // did.
  bool AwaitAnEnd();
  void Refuse(TcpSocket socket);
  // Reads what the refused clients sent, and closes those that left or had their while.
  void TendRefusals();

  ScaleService& service_;
  Faults& faults_;
  Log& log_;
  const ServerLimits limits_;
  TcpListener listener_;
  bool nagle_ = false;
  std::list<std::unique_ptr<Connection>> connections_;
  std::mutex ended_mutex_;
  std::condition_variable ended_;
  std::vector<Refusal> refusals_;
  std::string busy_answer_;  // the handshake's answer to a newcomer without a place
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SERVER_H_
