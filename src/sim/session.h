// One connection of the simulator, served on a thread of its own: it waits for requests within
// the connection's bounds, does those that arrived together as one batch, and sends their
// answers. A malformed frame, a missing or late handshake, a peer that stalls inside a frame or
// stays idle too long ends that connection only, with the reason in the log; so does the server
// taking the connection back for a new client. A totals stream (StreamPLUTotals) sends its parts
// one after another while it has credit, taking in the requests that arrive between them.
#ifndef VELKCONS_SIM_SESSION_H_
#define VELKCONS_SIM_SESSION_H_

#include <atomic>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "sim/connection_state.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/request_batch.h"
#include "sim/scale_service.h"
#include "sim/server_limits.h"

namespace velk::sim {

class Session {
 public:
  Session(TcpSocket& socket, ConnectionState& state, ScaleService& service, Faults& faults,
          Log& log, const ServerLimits& limits);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Serves until the connection ends, or `stop` becomes true (seen within a tenth of a second,
  // also in the middle of a frame); logs why it ended.
  void Run(const std::atomic<bool>& stop);

 private:
  using Activity = ConnectionState::Activity;

  // Waits for the next frame within the bounds; false when the connection is to end.
  bool Wait(const std::atomic<bool>& stop, std::string_view* body);
  // Does the requests that arrived together, from `body` on, as one batch; false when the
  // connection is to end once their answers are out.
  bool Gather(std::string_view body);
  // Sends the batch's answers; false when the connection is to end.
  bool Answer(const std::atomic<bool>& stop);
  // Whether the totals stream has a part to send now: its first, or one more while it has
  // credit and no request waits.
  bool StreamHasPart();
  // Sends the stream's next part; each after the first stands for a request, as its first PLU
  // would be asked for alone, and meets the faults as one. False when the connection is to end.
  bool SendStreamPart(const std::atomic<bool>& stop);
  bool Send(std::string_view bytes);
  // Tells the server what the connection does from `since` on; false when it was taken back.
  bool Enter(Activity activity,
             ConnectionState::Clock::time_point since = ConnectionState::Clock::now());
  // Keeps the first reason the connection ends for; always false.
  bool End(std::string reason);
  std::string TakenBack() const;

  TcpSocket& socket_;
  ConnectionState& state_;
  Faults& faults_;
  Log& log_;
  const ServerLimits& limits_;
  const std::string peer_;
  const Deadline handshake_end_;
  protocol::FrameReader reader_;
  protocol::Request request_;
  ScaleService& service_;
  RequestBatch batch_;
  // The totals stream, when one is open: its request's sequence number, the PLU its next part
  // starts after, and the PLUs it may still send.
  struct TotalsStream {
    bool open = false;
    bool first = true;
    uint32_t sequence = 0;
    int32_t after = 0;
    uint32_t credit = 0;
  };
  TotalsStream stream_;
  bool greeted_ = false;
  // The newest version the scale speaks, and the one the handshake agreed on: a request of a
  // later version ends the connection as a malformed one would.
  const uint16_t version_;
  uint16_t spoken_ = 0;
  Activity activity_ = Activity::kAwaitingHandshake;
  ConnectionState::Clock::time_point idle_since_;
  std::string reason_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SESSION_H_
