#include "sim/server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"

namespace velk::sim {
namespace {

// How long a wait lasts before the stop flag and the connection's bounds are looked at again.
constexpr int kTickMs = 100;
// Answers of requests that arrived together go out in one send, up to this many bytes, and no
// answer waits longer than this for the others: a slow store must not hold back the first.
constexpr size_t kAnswerBatchBytes = 64 * 1024;
constexpr auto kAnswerBatchTime = std::chrono::milliseconds(1);
// Requests done together at most: their answers wait for the last of them.
constexpr size_t kBatchRequests = 256;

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
  const std::string taken_back = "dropped: idle longest while all " +
                                 std::to_string(limits_.max_connections) +
                                 " places were taken, to make room for a new client";
  std::string error;
  // Every wait ends after a tick, so that a stop and the bounds are seen; a receive that waits
  // by itself makes each request one receive and one send.
  socket.SetReceiveTimeout(kTickMs, &error);
  protocol::FrameReader reader;
  std::vector<protocol::Request> requests;
  std::vector<protocol::Answer> done;
  std::string frame;
  std::string answers;  // answered, not yet sent
  Deadline batch_began;
  bool greeted = false;
  bool in_request = false;
  std::string reason = "stopping";
  while (!stop) {
    // A frame begun must be complete within its bound, the handshake within its own.
    Deadline wait_end = DeadlineAfter(kTickMs);
    const bool inside = reader.InsideFrame();
    const Deadline frame_end = reader.began() + std::chrono::milliseconds(limits_.frame_ms);
    if (inside) wait_end = std::min(wait_end, frame_end);
    if (!greeted) wait_end = std::min(wait_end, handshake_end);
    std::string_view body;
    protocol::FrameStatus read = reader.Next(socket, wait_end, &body, &error);
    if (read == protocol::FrameStatus::kTimeout) {
      const auto now = std::chrono::steady_clock::now();
      if (reader.InsideFrame() && !in_request) {
        if (!connection.state.BeginRequest()) {
          reason = taken_back;
          break;
        }
        in_request = true;
      }
      std::optional<ConnectionState::Clock::time_point> since = connection.state.idle_since();
      if (!greeted && now >= handshake_end) {
        reason = late_handshake;
        break;
      }
      if (inside && now >= frame_end) {
        reason = "dropped: frame incomplete after " + std::to_string(limits_.frame_ms) + " ms";
        break;
      }
      if (since && now - *since >= std::chrono::milliseconds(limits_.idle_ms)) {
        reason = "dropped: idle for " + std::to_string(limits_.idle_ms) + " ms";
        break;
      }
      continue;
    }
    if (!in_request && !connection.state.BeginRequest()) {
      reason = taken_back;
      break;
    }
    in_request = true;
    if (read != protocol::FrameStatus::kOk) {
      reason = read == protocol::FrameStatus::kClosed && error.empty() ? "closed by the peer"
                                                                       : "dropped: " + error;
      break;
    }
    // The requests that arrived together are done together, their writes with one commit. What
    // follows a handshake waits for its answer.
    requests.clear();
    std::string ends;  // why the connection ends after the requests gathered
    for (;;) {
      protocol::Request& request = requests.emplace_back();
      if (!protocol::DecodeRequest(body, &request, &error)) {
        ends = "dropped: malformed frame: " + error;
      } else if (!greeted && request.op != protocol::Op::kHello) {
        ends = "dropped: request before the handshake";
      } else if (faults_.CountRequest()) {
        ends = "dropped by fault: " + std::string(protocol::OpName(request.op));
      }
      if (!ends.empty()) {
        requests.pop_back();
        break;
      }
      if (request.op == protocol::Op::kHello || requests.size() >= kBatchRequests ||
          !reader.HasFrame()) {
        break;
      }
      if (reader.Next(socket, wait_end, &body, &error) != protocol::FrameStatus::kOk) {
        ends = "dropped: " + error;
        break;
      }
    }
    service_.HandleBatch(requests, &done);
    for (size_t i = 0; i < requests.size(); ++i) {
      const protocol::Request& request = requests[i];
      const protocol::Answer& answer = done[i];
      log_.Request(peer + " " + Describe(request, answer));
      Delay(faults_.delay_ms(), stop);
      if (!protocol::EncodeAnswer(answer, &frame, &error)) {
        ends = "dropped: cannot encode the answer: " + error;
        break;
      }
      if (answers.empty()) batch_began = std::chrono::steady_clock::now();
      answers.append(frame);
      const bool refused = request.op == protocol::Op::kHello && answer.result != 0;
      // Answers go out together while more requests wait, within the bounds above.
      if (refused || (i + 1 == requests.size() && !reader.HasFrame()) ||
          answers.size() >= kAnswerBatchBytes ||
          std::chrono::steady_clock::now() - batch_began >= kAnswerBatchTime) {
        if (protocol::WriteFrame(socket, answers, DeadlineAfter(limits_.frame_ms), &error) !=
            protocol::FrameStatus::kOk) {
          ends = "dropped: " + error;
          break;
        }
        answers.clear();
      }
      if (refused) {
        ends = "refused: the peer speaks protocol version " + std::to_string(request.version) +
               ", this simulator version " + std::to_string(protocol::kVersion);
      }
      if (request.op == protocol::Op::kHello) greeted = true;
    }
    if (!ends.empty()) {
      reason = ends;
      break;
    }
    if (answers.empty()) {
      connection.state.EndRequest();
      in_request = false;
    }
  }
  // The answers to the requests before the one that ended the connection still go out.
  if (!answers.empty()) {
    protocol::WriteFrame(socket, answers, DeadlineAfter(limits_.frame_ms), &error);
  }
  log_.Event(peer + " " + reason);
}

}  // namespace velk::sim
