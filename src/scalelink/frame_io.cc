#include "scalelink/frame_io.h"

#include "scalelink/protocol.h"

namespace velk::protocol {
namespace {

FrameStatus FromIo(IoStatus status) {
  switch (status) {
    case IoStatus::kOk:
      return FrameStatus::kOk;
    case IoStatus::kTimeout:
      return FrameStatus::kTimeout;
    case IoStatus::kClosed:
      return FrameStatus::kClosed;
    case IoStatus::kError:
      break;
  }
  return FrameStatus::kError;
}

}  // namespace

FrameStatus ReadFrame(TcpSocket& socket, Deadline deadline, std::string* body, std::string* error) {
  std::string header;
  IoStatus status = socket.ReceiveExactly(kFrameHeaderBytes, deadline, &header, error);
  if (status != IoStatus::kOk) {
    if (status == IoStatus::kClosed) {
      if (header.empty()) {
        error->clear();
      } else {
        *error = "connection ended inside a frame header (" + std::to_string(header.size()) +
                 " of " + std::to_string(kFrameHeaderBytes) + " bytes)";
      }
    }
    return FromIo(status);
  }
  uint32_t length = 0;
  if (!DecodeFrameLength(header, &length, error)) return FrameStatus::kMalformed;
  body->clear();
  status = socket.ReceiveExactly(length, deadline, body, error);
  if (status == IoStatus::kClosed) {
    *error = "connection ended inside a frame (" + std::to_string(body->size()) + " of " +
             std::to_string(length) + " bytes)";
  }
  return FromIo(status);
}

FrameStatus WriteFrame(TcpSocket& socket, const std::string& frame, Deadline deadline,
                       std::string* error) {
  return FromIo(socket.SendAll(frame, deadline, error));
}

}  // namespace velk::protocol
