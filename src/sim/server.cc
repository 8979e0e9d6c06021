#include "sim/server.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"

namespace velk::sim {
namespace {

// How long a wait lasts before the stop flag is looked at again.
constexpr int kTickMs = 100;
// Once a frame has begun, the rest of it must arrive within this time.
constexpr int kFrameTimeoutMs = 10000;
// More connections than this at once are closed as they arrive.
constexpr size_t kMaxConnections = 32;

// Sleeps `ms`, waking early on a stop.
void Delay(int ms, const std::atomic<bool>& stop) {
  Deadline end = DeadlineAfter(ms);
  while (!stop && std::chrono::steady_clock::now() < end) {
    auto left = end - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(kTickMs)));
  }
}

std::string Describe(const protocol::Request& request, const protocol::Answer& answer) {
  std::string line = protocol::OpName(request.op);
  if (request.op == protocol::Op::kHello) {
    line += " version " + std::to_string(request.version);
  } else {
    line += " " + std::to_string(request.number);
  }
  return line + " -> " + std::to_string(answer.result);
}

}  // namespace

Server::~Server() { Reap(true); }

bool Server::Listen(const std::string& bind, uint16_t port, std::string* error) {
  return listener_.Listen(bind, port, error);
}

void Server::Run(const std::atomic<bool>& stop) {
  while (!stop) {
    Reap(false);
    TcpSocket socket;
    std::string error;
    IoStatus status = listener_.Accept(DeadlineAfter(kTickMs), &socket, &error);
    if (status == IoStatus::kTimeout) continue;
    if (status != IoStatus::kOk) {
      log_.Event("accept failed: " + error);
      Delay(kTickMs, stop);
      continue;
    }
    // Connections that ended while Accept waited give their places to this one.
    Reap(false);
    if (connections_.size() >= kMaxConnections) {
      log_.Event("refused " + socket.peer() + ": too many connections");
      continue;
    }
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->socket = std::move(socket);
    raw->thread = std::thread([this, raw, &stop] {
      Serve(raw->socket, stop);
      raw->done = true;
    });
    connections_.push_back(std::move(connection));
  }
  for (const auto& connection : connections_) connection->socket.Shutdown();
  Reap(true);
  listener_.Close();
}

void Server::Reap(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || (*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::Serve(TcpSocket& socket, const std::atomic<bool>& stop) {
  const std::string peer = socket.peer();
  log_.Event("connection from " + peer);
  bool greeted = false;
  std::string reason = "stopping";
  while (!stop) {
    std::string error;
    IoStatus ready = socket.WaitReadable(DeadlineAfter(kTickMs), &error);
    if (ready == IoStatus::kTimeout) continue;
    std::string body;
    protocol::FrameStatus read =
        ready == IoStatus::kOk
            ? protocol::ReadFrame(socket, DeadlineAfter(kFrameTimeoutMs), &body, &error)
            : protocol::FrameStatus::kError;
    if (read != protocol::FrameStatus::kOk) {
      reason = read == protocol::FrameStatus::kClosed && error.empty()
                   ? "closed by the peer"
                   : "dropped: " +
                         (read == protocol::FrameStatus::kTimeout
                              ? "frame incomplete after " + std::to_string(kFrameTimeoutMs) + " ms"
                              : error);
      break;
    }
    protocol::Request request;
    if (!protocol::DecodeRequest(body, &request, &error)) {
      reason = "dropped: malformed frame: " + error;
      break;
    }
    if (!greeted && request.op != protocol::Op::kHello) {
      reason = "dropped: request before the handshake";
      break;
    }
    if (faults_.CountRequest()) {
      reason = "dropped by fault: " + std::string(protocol::OpName(request.op));
      break;
    }
    protocol::Answer answer = service_.Handle(request);
    log_.Request(peer + " " + Describe(request, answer));
    Delay(faults_.delay_ms(), stop);
    std::string frame;
    if (!protocol::EncodeAnswer(answer, &frame, &error)) {
      reason = "dropped: cannot encode the answer: " + error;
      break;
    }
    if (protocol::WriteFrame(socket, frame, DeadlineAfter(kFrameTimeoutMs), &error) !=
        protocol::FrameStatus::kOk) {
      reason = "dropped: " + error;
      break;
    }
    if (request.op == protocol::Op::kHello) {
      if (answer.result != 0) {
        reason = "refused: the peer speaks protocol version " + std::to_string(request.version) +
                 ", this simulator version " + std::to_string(protocol::kVersion);
        break;
      }
      greeted = true;
    }
  }
  log_.Event(peer + " " + reason);
}

}  // namespace velk::sim
