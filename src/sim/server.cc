#include "sim/server.h"

#include <chrono>
#include <utility>

#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "sim/session.h"

namespace velk::sim {
namespace {

using Activity = ConnectionState::Activity;

// How long a newcomer waits at most for a place that a leaving client is giving up.
constexpr auto kLeavingWait = std::chrono::milliseconds(1000);
// Refused clients kept at once until they close, and for how long at most; past that many, a
// newcomer is closed without a word.
constexpr size_t kMaxRefusals = 64;
constexpr int kRefusalMs = 1000;

}  // namespace

Server::Server(ScaleService& service, Faults& faults, Log& log, const ServerLimits& limits)
    : service_(service), faults_(faults), log_(log), limits_(limits) {
  protocol::Answer busy;
  // In the oldest version: a link of any version reads it, before it knows the client's.
  busy.version = protocol::kOldestVersion;
  busy.result = kResultBusy;
  protocol::EncodeAnswer(busy, &busy_answer_);
}

Server::~Server() { Reap(true); }

Status Server::Listen(const std::string& bind, uint16_t port) {
  return listener_.Listen(bind, port);
}

void Server::Run(const std::atomic<bool>& stop) {
  while (!stop) {
    Reap(false);
    TendRefusals();
    TcpSocket socket;
    const Status accepted = listener_.Accept(DeadlineAfter(kTickMs), &socket);
    if (accepted.timed_out()) continue;
    if (!accepted.ok()) {
      log_.Event("accept failed: " + accepted.Message());
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
      continue;
    }
    if (HasRoom()) {
      Start(std::move(socket), stop);
    } else {
      Refuse(std::move(socket));
    }
  }
  for (const auto& connection : connections_) connection->socket.Shutdown();
  Reap(true);
  refusals_.clear();
  listener_.Close();
}

void Server::Start(TcpSocket socket, const std::atomic<bool>& stop) {
  auto connection = std::make_unique<Connection>();
  Connection* raw = connection.get();
  raw->socket = std::move(socket);
  if (nagle_) raw->socket.SetNoDelay(false);
  raw->thread = std::thread([this, raw, &stop] {
    Session(raw->socket, raw->state, service_, faults_, log_, limits_).Run(stop);
    {
      std::lock_guard<std::mutex> lock(ended_mutex_);
      raw->done = true;
    }
    ended_.notify_all();
  });
  connections_.push_back(std::move(connection));
}

bool Server::HasRoom() {
  // Connections that ended while Accept waited give their places to this one.
  Reap(false);
  if (connections_.size() < limits_.max_connections) return true;
  // A place about to be given up is taken before anyone's is taken back.
  if (AwaitAnEnd()) {
    Reap(false);
    if (connections_.size() < limits_.max_connections) return true;
  }
  return MakeRoom();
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
  // A connection may move on between the look and the taking back: then the next is tried.
  for (size_t attempt = 0; attempt < connections_.size(); ++attempt) {
    const auto now = ConnectionState::Clock::now();
    auto chosen = connections_.end();
    ConnectionState::Seen chosen_seen;
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      const ConnectionState::Seen seen = (*it)->state.Look();
      if (seen.taken_back || seen.activity == Activity::kServing) continue;
      const int bound = seen.activity == Activity::kAwaitingRequest ? limits_.take_back_idle_ms
                                                                    : limits_.take_back_stalled_ms;
      if (now - seen.since < std::chrono::milliseconds(bound)) continue;
      if (chosen == connections_.end() || seen.since < chosen_seen.since) {
        chosen = it;
        chosen_seen = seen;
      }
    }
    if (chosen == connections_.end()) return false;
    if ((*chosen)->state.TakeBack(chosen_seen)) {
      (*chosen)->socket.Shutdown();
      (*chosen)->thread.join();
      connections_.erase(chosen);
      return true;
    }
  }
  return false;
}

bool Server::AwaitAnEnd() {
  bool leaving = false;
  for (const auto& connection : connections_) {
    leaving = leaving || connection->socket.PeerEnded();
  }
  if (!leaving) return false;
  std::unique_lock<std::mutex> lock(ended_mutex_);
  return ended_.wait_for(lock, kLeavingWait, [this] {
    for (const auto& connection : connections_) {
      if (connection->done) return true;
    }
    return false;
  });
}

void Server::Refuse(TcpSocket socket) {
  const std::string peer = socket.peer();
  if (refusals_.size() >= kMaxRefusals) {
    log_.Event("refused " + peer + ": too many connections");
    return;
  }
  // A fresh connection's send buffer takes the answer at once.
  if (const Status sent = socket.SendAll(busy_answer_, DeadlineAfter(kTickMs)); !sent.ok()) {
    log_.Event("refused " + peer +
               ": the scale is busy; the answer could not be sent: " + sent.Message());
    return;
  }
  log_.Event("refused " + peer + ": the scale is busy, all " +
             std::to_string(limits_.max_connections) + " places are in use");
  refusals_.push_back({std::move(socket), DeadlineAfter(kRefusalMs)});
}

void Server::TendRefusals() {
  const Deadline now = std::chrono::steady_clock::now();
  char scrap[4096];
  for (auto it = refusals_.begin(); it != refusals_.end();) {
    Status status;
    // A few reads a tick: a client that keeps sending is closed when its while is up.
    for (int reads = 0; reads < 4 && status.ok(); ++reads) {
      size_t received = 0;
      status = it->socket.ReceiveSome(scrap, sizeof scrap, now, &received);
    }
    if ((status.ok() || status.timed_out()) && now < it->until) {
      ++it;
    } else {
      it = refusals_.erase(it);
    }
  }
}

}  // namespace velk::sim
