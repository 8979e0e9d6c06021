// A scale that goes wrong at a chosen moment, for the fault drills: a loopback TCP peer in front
// of the simulator that passes every frame on, both ways, until the K-th request since it
// started (every connection counts, the handshake included, as for the simulator's drop fault).
// That request gets the fault instead of its answer.
#ifndef VELKCONS_TESTING_E2E_FAULT_PROXY_H_
#define VELKCONS_TESTING_E2E_FAULT_PROXY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/status.h"

namespace velk {

enum class PeerFault {
  // The scale stops answering: from the K-th request on, on every connection, requests are read
  // and never answered; connections stay open until the client closes them.
  kSilent,
  // Bytes that are no frame at all in place of the answer, then the connection is closed.
  kGarbage,
  // A frame header announcing 1 MiB + 1 bytes (over the bound), a few bytes, then the close.
  kOversized,
  // The first half of the real answer, then the close.
  kTruncated,
};

const char* PeerFaultName(PeerFault fault);

class FaultProxy {
 public:
  // Listens on a free loopback port and passes frames on to 127.0.0.1:`upstream_port`; the
  // proxy in `*proxy`.
  static Status Start(uint16_t upstream_port, int at_request, PeerFault fault,
                      std::unique_ptr<FaultProxy>* proxy);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  uint16_t port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  // Requests received so far, the faulted ones included.
  int requests() const { return requests_; }

 private:
  struct Impl;
  FaultProxy() = default;

  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_FAULT_PROXY_H_
