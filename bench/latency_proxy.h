// A loopback proxy that delays every byte by a fixed time in each direction, as a wide-area
// link between a chain's server and a store would: a round trip through it costs twice the
// delay more than one on loopback. Bytes keep their order and arrive in the pieces they were
// received in; the bandwidth is not limited.
#ifndef VELKCONS_BENCH_LATENCY_PROXY_H_
#define VELKCONS_BENCH_LATENCY_PROXY_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace velk::bench {

class LatencyProxy {
 public:
  LatencyProxy() = default;
  ~LatencyProxy();
  LatencyProxy(const LatencyProxy&) = delete;
  LatencyProxy& operator=(const LatencyProxy&) = delete;

  // Listens on a free port of 127.0.0.1 and forwards each connection, one after another, to
  // 127.0.0.1:upstream_port, `one_way` late in each direction.
  Status Start(uint16_t upstream_port, std::chrono::microseconds one_way);
  uint16_t port() const { return listener_.port(); }
  // The bytes sent on so far, both directions together.
  uint64_t forwarded() const { return forwarded_; }

 private:
  void Run();
  void Forward(TcpSocket& client);

  uint16_t upstream_port_ = 0;
  std::chrono::microseconds one_way_{0};
  TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> forwarded_{0};
  std::thread thread_;
};

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_LATENCY_PROXY_H_
