// velk_replay PORT CAPTURE: sends the request frames of a capture to the scale at
// 127.0.0.1:PORT, one at a time, each after the answer to the one before. Exit status 0 when
// every request was answered, 1 otherwise, 2 on a usage error.
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/frame_capture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velk_replay PORT CAPTURE\n";
    return 2;
  }
  long port = std::strtol(argv[1], nullptr, 10);
  if (port < 1 || port > 65535) {
    std::cerr << "velk_replay: bad port " << argv[1] << "\n";
    return 2;
  }
  velk::bench::Capture capture;
  velk::Status status = velk::bench::ReadCapture(argv[2], &capture);
  if (status.ok()) status = velk::bench::Replay("127.0.0.1", static_cast<uint16_t>(port), capture);
  if (!status.ok()) {
    std::cerr << "velk_replay: " << status.Message() << "\n";
    return 1;
  }
  return 0;
}
