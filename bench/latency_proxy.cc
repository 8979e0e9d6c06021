#include "bench/latency_proxy.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace velk::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 100;
constexpr int kSendMs = 10000;
constexpr size_t kPieceBytes = 64 * 1024;

// One direction of a connection: a reader that stamps each piece as it arrives, and a writer
// that sends it on once its delay has passed.
class DelayedDirection {
 public:
  DelayedDirection(TcpSocket& from, TcpSocket& to, std::chrono::microseconds delay,
                   const std::atomic<bool>& stop, std::atomic<uint64_t>& forwarded)
      : from_(from), to_(to), delay_(delay), stop_(stop), forwarded_(forwarded) {}

  void Read() {
    std::string piece(kPieceBytes, '\0');
    for (;;) {
      size_t received = 0;
      const Status status =
          from_.ReceiveSome(piece.data(), piece.size(), DeadlineAfter(kTickMs), &received);
      if (status.timed_out() && !stop_) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!status.ok()) {
        ended_ = true;
        ready_.notify_one();
        return;
      }
      pieces_.push_back({Clock::now() + delay_, piece.substr(0, received)});
      ready_.notify_one();
    }
  }

  void Write() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return ended_ || !pieces_.empty(); });
      if (pieces_.empty()) break;
      auto [due, bytes] = std::move(pieces_.front());
      pieces_.pop_front();
      lock.unlock();
      std::this_thread::sleep_until(due);
      if (!to_.SendAll(bytes, DeadlineAfter(kSendMs)).ok()) break;
      forwarded_ += bytes.size();
    }
    // The end of one direction ends the connection: both readers then see it.
    to_.Shutdown();
    from_.Shutdown();
  }

 private:
  struct Piece {
    Clock::time_point due;
    std::string bytes;
  };

  TcpSocket& from_;
  TcpSocket& to_;
  const std::chrono::microseconds delay_;
  const std::atomic<bool>& stop_;
  std::atomic<uint64_t>& forwarded_;
  std::mutex mutex_;
  std::condition_variable ready_;
  // In arrival order; as the delay is constant, the front piece is also the first one due.
  std::deque<Piece> pieces_;
  bool ended_ = false;
};

}  // namespace

LatencyProxy::~LatencyProxy() {
  stop_ = true;
  // The thread uses the members, so it must end before they are destroyed. It is not joinable if
  // Start failed or was never called.
  if (thread_.joinable()) thread_.join();
}

Status LatencyProxy::Start(uint16_t upstream_port, std::chrono::microseconds one_way) {
  upstream_port_ = upstream_port;
  one_way_ = one_way;
  if (Status listened = listener_.Listen("127.0.0.1", 0); !listened.ok()) return listened;
  thread_ = std::thread([this] { Run(); });
  return Status();
}

void LatencyProxy::Run() {
  while (!stop_) {
    TcpSocket client;
    if (!listener_.Accept(DeadlineAfter(kTickMs), &client).ok()) continue;
    Forward(client);
  }
}

void LatencyProxy::Forward(TcpSocket& client) {
  TcpSocket upstream;
  if (!upstream.Connect("127.0.0.1", upstream_port_, DeadlineAfter(kSendMs)).ok()) return;
  DelayedDirection to_scale(client, upstream, one_way_, stop_, forwarded_);
  DelayedDirection to_client(upstream, client, one_way_, stop_, forwarded_);
  std::thread threads[] = {
      std::thread([&] { to_scale.Read(); }), std::thread([&] { to_scale.Write(); }),
      std::thread([&] { to_client.Read(); }), std::thread([&] { to_client.Write(); })};
  for (std::thread& thread : threads) thread.join();
}

}  // namespace velk::bench
