// The request frames a client sent to a scale, connection by connection, and the minimal client
// that sends them again: the floor that the loader's end-to-end time is measured against.
#ifndef VELKCONS_BENCH_FRAME_CAPTURE_H_
#define VELKCONS_BENCH_FRAME_CAPTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace velk::bench {

// One TCP connection: its request frames (headers included), back to back, in the order sent.
struct CapturedConnection {
  std::string frames;
  int64_t frame_count = 0;

  void Add(std::string_view frame);
};

using Capture = std::vector<CapturedConnection>;

int64_t FrameCount(const Capture& capture);

// The file form: "VELKCAP1", then per connection a u64 big-endian byte count and the frames.
Status WriteCapture(const std::string& path, const Capture& capture);
Status ReadCapture(const std::string& path, Capture* capture);

// Opens each connection in turn to ipv4:port and sends its frames one at a time, waiting for
// each answer, which must be the answer to that request. Plain blocking sockets with
// TCP_NODELAY, one send and (normally) one receive per frame; a silent scale fails after 10 s.
Status Replay(const std::string& ipv4, uint16_t port, const Capture& capture);

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_FRAME_CAPTURE_H_
