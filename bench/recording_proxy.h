// A loopback proxy between a scale link and a scale that records the request frames passing
// through it, so that the very frames a loader run sent can be replayed later.
#ifndef VELKCONS_BENCH_RECORDING_PROXY_H_
#define VELKCONS_BENCH_RECORDING_PROXY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/frame_capture.h"
#include "platform/socket.h"

namespace velk::bench {

class RecordingProxy {
 public:
  RecordingProxy() = default;
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  // Listens on a free port of 127.0.0.1 and forwards each connection, one after another, to
  // 127.0.0.1:upstream_port.
  Status Start(uint16_t upstream_port);
  uint16_t port() const { return listener_.port(); }

  // Stops once the connection being served has ended; gives what was recorded in `capture`,
  // and the first failure of the forwarding, if any.
  Status Finish(Capture* capture);

 private:
  void Run();
  void Forward(TcpSocket& client);

  uint16_t upstream_port_ = 0;
  TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  Capture capture_;
  std::string error_;
};

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_RECORDING_PROXY_H_
