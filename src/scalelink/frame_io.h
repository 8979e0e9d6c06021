// Sending and receiving whole protocol frames over a TcpSocket, for both ends of the link.
#ifndef VELKCONS_SCALELINK_FRAME_IO_H_
#define VELKCONS_SCALELINK_FRAME_IO_H_

#include <string>

#include "platform/socket.h"

namespace velk::protocol {

enum class FrameStatus {
  kOk,
  kTimeout,    // the deadline passed before the frame was complete
  kClosed,     // the stream ended or broke; the error says where
  kError,      // a system failure
  kMalformed,  // the header gave a length outside its bound
};

// Reads one frame and leaves its body (type and payload) in `body`. A stream that ends before
// the first byte is kClosed with an empty error: the peer hung up between frames.
FrameStatus ReadFrame(TcpSocket& socket, Deadline deadline, std::string* body, std::string* error);
FrameStatus WriteFrame(TcpSocket& socket, const std::string& frame, Deadline deadline,
                       std::string* error);

}  // namespace velk::protocol

#endif  // VELKCONS_SCALELINK_FRAME_IO_H_
