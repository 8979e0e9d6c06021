// A connected byte stream as the scale link uses it: TcpSocket is the real one; a test stands in
// an in-memory one, so that the link runs against a scripted scale without a process or a port.
#ifndef VELKCONS_PLATFORM_STREAM_SOCKET_H_
#define VELKCONS_PLATFORM_STREAM_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace velk {

using Deadline = std::chrono::steady_clock::time_point;

// What each call does is told at TcpSocket (socket.h). A transfer or wait that fails is
// timed_out() when the deadline passed first, closed() when the peer ended the connection (end
// of stream, reset, broken pipe), and an error with the system's words otherwise.
class StreamSocket {
 public:
  StreamSocket() = default;
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;
  virtual ~StreamSocket() = default;

  virtual Status Connect(const std::string& ipv4, uint16_t port, Deadline deadline) = 0;
  virtual Status SendAll(std::string_view data, Deadline deadline) = 0;
  virtual Status ReceiveExactly(size_t count, Deadline deadline, std::string* out) = 0;
  virtual Status ReceiveSome(char* buffer, size_t capacity, Deadline deadline,
                             size_t* received) = 0;
  virtual Status SetReceiveTimeout(int64_t milliseconds) = 0;
  virtual void AcknowledgeAtOnce() = 0;
  virtual size_t SetBufferBytes(size_t bytes) = 0;
  virtual void Close() = 0;
  virtual bool is_open() const = 0;

 protected:
  StreamSocket(StreamSocket&&) = default;
  StreamSocket& operator=(StreamSocket&&) = default;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_STREAM_SOCKET_H_
