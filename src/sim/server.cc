#include "sim/server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"

namespace velk::sim {
namespace {

// How long a wait lasts before the stop flag and the connection's bounds are looked at again.
constexpr int kTickMs = 100;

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
    if (connections_.size() >= limits_.max_connections && !MakeRoom()) {
      log_.Event("refused " + socket.peer() + ": too many connections");
      continue;
    }
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->socket = std::move(socket);
    raw->thread = std::thread([this, raw, &stop] {
      Serve(*raw, stop);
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

bool Server::MakeRoom() {
  auto longest = connections_.end();
  std::optional<ConnectionState::Clock::time_point> longest_since;
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    std::optional<ConnectionState::Clock::time_point> since = (*it)->state.idle_since();
    if (since && (!longest_since || *since < *longest_since)) {
      longest = it;
      longest_since = since;
    }
  }
  // It may have begun a request since it was looked at.
  if (longest == connections_.end() || !(*longest)->state.TakeBack()) return false;
  (*longest)->socket.Shutdown();
  (*longest)->thread.join();
  connections_.erase(longest);
  return true;
}

void Server::Serve(Connection& connection, const std::atomic<bool>& stop) {
  TcpSocket& socket = connection.socket;
  const std::string peer = socket.peer();
  log_.Event("connection from " + peer);
  const Deadline handshake_end = DeadlineAfter(limits_.handshake_ms);
  const std::string late_handshake =
      "dropped: no handshake within " + std::to_string(limits_.handshake_ms) + " ms";
  bool greeted = false;
  std::string reason = "stopping";
  while (!stop) {
    std::string error;
    IoStatus ready = socket.WaitReadable(DeadlineAfter(kTickMs), &error);
    if (ready == IoStatus::kTimeout) {
      const auto now = std::chrono::steady_clock::now();
      std::optional<ConnectionState::Clock::time_point> since = connection.state.idle_since();
      if (!greeted && now >= handshake_end) {
        reason = late_handshake;
        break;
      }
      if (since && now - *since >= std::chrono::milliseconds(limits_.idle_ms)) {
        reason = "dropped: idle for " + std::to_string(limits_.idle_ms) + " ms";
        break;
      }
      continue;
    }
    if (!connection.state.BeginRequest()) {
      reason = "dropped: idle longest while all " + std::to_string(limits_.max_connections) +
               " places were taken, to make room for a new client";
      break;
    }
    // The handshake's own bound holds inside its frame too.
    Deadline frame_end = DeadlineAfter(limits_.frame_ms);
    if (!greeted) frame_end = std::min(frame_end, handshake_end);
    std::string body;
    protocol::FrameStatus read = ready == IoStatus::kOk
                                     ? protocol::ReadFrame(socket, frame_end, &body, &error)
                                     : protocol::FrameStatus::kError;
    if (read != protocol::FrameStatus::kOk) {
      if (read == protocol::FrameStatus::kClosed && error.empty()) {
        reason = "closed by the peer";
      } else if (read != protocol::FrameStatus::kTimeout) {
        reason = "dropped: " + error;
      } else if (!greeted && std::chrono::steady_clock::now() >= handshake_end) {
        reason = late_handshake;
      } else {
        reason = "dropped: frame incomplete after " + std::to_string(limits_.frame_ms) + " ms";
      }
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
    if (protocol::WriteFrame(socket, frame, DeadlineAfter(limits_.frame_ms), &error) !=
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
    connection.state.EndRequest();
  }
  log_.Event(peer + " " + reason);
}

}  // namespace velk::sim
