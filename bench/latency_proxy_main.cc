// velk_latency_proxy PORT ROUND_TRIP_MS: forwards connections on a free loopback port to the
// scale at 127.0.0.1:PORT, each direction half the round trip late; prints "listening on
// 127.0.0.1:PORT" and runs until SIGINT or SIGTERM, then prints "forwarded N bytes" (both
// directions). Exit status 1 when it cannot listen, 2 on a usage error.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "bench/latency_proxy.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velk_latency_proxy PORT ROUND_TRIP_MS\n";
    return 2;
  }
  const long port = std::strtol(argv[1], nullptr, 10);
  const double round_trip_ms = std::strtod(argv[2], nullptr);
  if (port < 1 || port > 65535 || round_trip_ms < 0 || round_trip_ms > 10000) {
    std::cerr << "velk_latency_proxy: bad port or round trip\n";
    return 2;
  }
  const std::atomic<bool>& stop = velk::StopOnSignals();
  velk::bench::LatencyProxy proxy;
  const auto one_way = std::chrono::microseconds(static_cast<int64_t>(round_trip_ms * 500));
  if (velk::Status started = proxy.Start(static_cast<uint16_t>(port), one_way); !started.ok()) {
    std::cerr << "velk_latency_proxy: " << started.Message() << "\n";
    return 1;
  }
  std::cout << "listening on 127.0.0.1:" << proxy.port() << std::endl;
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::cout << "forwarded " << proxy.forwarded() << " bytes" << std::endl;
  return 0;
}
