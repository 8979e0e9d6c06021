// A connected byte stream as the scale link uses it: TcpSocket is the real one; a test stands in
// an in-memory one, so that the link runs against a scripted scale without a process or a port.
#ifndef VELKCONS_PLATFORM_STREAM_SOCKET_H_
#define VELKCONS_PLATFORM_STREAM_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

using Deadline = std::chrono::steady_clock::time_point;

enum class IoStatus {
  kOk,
  kTimeout,  // the deadline passed first
  kClosed,   // the peer ended the connection (end of stream, reset, broken pipe)
  kError,    // anything else; the error text says what
};

// What each call does is told at TcpSocket (socket.h).
class StreamSocket {
 public:
  StreamSocket() = default;
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;
  virtual ~StreamSocket() = default;

  virtual IoStatus Connect(const std::string& ipv4, uint16_t port, Deadline deadline,
                           std::string* error) = 0;
  virtual IoStatus SendAll(std::string_view data, Deadline deadline, std::string* error) = 0;
  virtual IoStatus ReceiveExactly(size_t count, Deadline deadline, std::string* out,
                                  std::string* error) = 0;
  virtual IoStatus ReceiveSome(char* buffer, size_t capacity, Deadline deadline, size_t* received,
                               std::string* error) = 0;
  virtual bool SetReceiveTimeout(int64_t milliseconds, std::string* error) = 0;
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
