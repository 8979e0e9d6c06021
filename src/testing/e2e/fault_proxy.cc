/*
 * Relays requests and answers in strict turns on one background thread, one client at a time.
 * Start listens and launches the thread, which hands each accepted client to Serve; Serve opens
 * its own connection to the simulator. The request count runs on across clients, and so does the
 * silence once it has begun.
 */
#include "testing/e2e/fault_proxy.h"

#include <utility>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"

namespace velk {
namespace {

// Every wait is this short, so that the destructor's stop is seen at once.
constexpr int kTickMs = 50;
// Limits a connect or the transfer of one frame; unlike a tick, running out ends the connection.
constexpr int kFrameMs = 5000;

// Puts back the big-endian length that ReadFrame strips: a body of 258 bytes gets 00 00 01 02.
std::string Frame(const std::string& body) {
  const auto length = static_cast<uint32_t>(body.size());
  std::string frame = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                       static_cast<char>(length >> 8), static_cast<char>(length)};
  return frame + body;
}

}  // namespace

const char* PeerFaultName(PeerFault fault) {
  switch (fault) {
    case PeerFault::kSilent:
      return "silent";
    case PeerFault::kGarbage:
      return "garbage";
    case PeerFault::kOversized:
      return "oversized";
    case PeerFault::kTruncated:
      return "truncated";
  }
  return "?";
}

struct FaultProxy::Impl {
  TcpListener listener;
  uint16_t upstream_port = 0;
  int at_request = 0;
  PeerFault fault = PeerFault::kSilent;
  bool dead = false;  // a silent scale stays silent

  // Waits for the next request of `client`; false when the client went or the proxy stops.
  bool NextRequest(TcpSocket& client, const std::atomic<bool>& stop, std::string* body) {
    // A timeout only leads back to the check of `stop`; the frame is read once bytes are there.
    while (!stop) {
      const Status ready = client.WaitReadable(DeadlineAfter(kTickMs));
      if (ready.timed_out()) continue;
      if (!ready.ok()) return false;
      return protocol::ReadFrame(client, DeadlineAfter(kFrameMs), body).ok();
    }
    return false;
  }

  void Serve(TcpSocket& client, std::atomic<int>& requests, const std::atomic<bool>& stop) {
    TcpSocket upstream;
    if (!dead && !upstream.Connect("127.0.0.1", upstream_port, DeadlineAfter(kFrameMs)).ok()) {
      return;
    }
    std::string request;
    while (NextRequest(client, stop, &request)) {
      // Counting comes before comparing, so the first request is 1 and an `at_request` of 0 never
      // matches.
      if (++requests == at_request && fault == PeerFault::kSilent) dead = true;
      if (dead) continue;
      std::string answer;
      // Except when silent, the faulted request still reaches the simulator, so its write may be
      // done though the client gets no proper answer.
      if (!protocol::WriteFrame(upstream, Frame(request), DeadlineAfter(kFrameMs)).ok() ||
          !protocol::ReadFrame(upstream, DeadlineAfter(kFrameMs), &answer).ok()) {
        return;
      }
      std::string reply = Frame(answer);
      if (requests == at_request) {
        switch (fault) {
          case PeerFault::kSilent:
            break;
          case PeerFault::kGarbage:
            reply.clear();
            // The first four bytes are 41, 114, 187 and 4, which read as a length are far over the
            // bound.
            for (int i = 0; i < 64; ++i) reply.push_back(static_cast<char>((i * 73 + 41) & 0xFF));
            break;
          case PeerFault::kOversized:
            reply = std::string("\x00\x10\x00\x01\x82", 5) + std::string(64, '\x01');
            break;
          case PeerFault::kTruncated:
            // The header still announces the full length.
            reply.resize(reply.size() / 2);
            break;
        }
        client.SendAll(reply, DeadlineAfter(kFrameMs));
        return;
      }
      if (!client.SendAll(reply, DeadlineAfter(kFrameMs)).ok()) return;
    }
  }
};

Status FaultProxy::Start(uint16_t upstream_port, int at_request, PeerFault fault,
                         std::unique_ptr<FaultProxy>* started) {
  std::unique_ptr<FaultProxy> proxy(new FaultProxy());
  proxy->impl_ = std::make_unique<Impl>();
  Impl& impl = *proxy->impl_;
  impl.upstream_port = upstream_port;
  impl.at_request = at_request;
  impl.fault = fault;
  if (Status listened = impl.listener.Listen("127.0.0.1", 0); !listened.ok()) return listened;
  proxy->port_ = impl.listener.port();
  FaultProxy* raw = proxy.get();
  // The thread keeps a plain pointer, which stays valid because moving the unique_ptr does not
  // move the object.
  proxy->thread_ = std::thread([raw] {
    Impl& self = *raw->impl_;
    while (!raw->stop_) {
      TcpSocket client;
      if (!self.listener.Accept(DeadlineAfter(kTickMs), &client).ok()) continue;
      self.Serve(client, raw->requests_, raw->stop_);
    }
  });
  *started = std::move(proxy);
  return Status();
}

FaultProxy::~FaultProxy() {
  stop_ = true;
  // The join must come before the members the thread uses are destroyed. After a failed Listen
  // there is no thread to join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace velk
