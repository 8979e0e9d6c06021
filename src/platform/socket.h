// A small TCP layer over IPv4: what the scale link and the simulator need, and no more. Every
// blocking call takes a deadline, so nothing waits forever on a dead or silent peer. Only this
// file's implementations (POSIX sockets, Winsock) know the system's socket calls.
#ifndef VELKCONS_PLATFORM_SOCKET_H_
#define VELKCONS_PLATFORM_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/stream_socket.h"

namespace velk {

// The system's handle of a socket: a file descriptor on POSIX, a 64-bit SOCKET on Windows.
using SocketHandle = intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// The moment `milliseconds` from now.
Deadline DeadlineAfter(int64_t milliseconds);

// One connected TCP stream. Movable, not copyable; closes itself. On a socket that is not open
// every transfer and wait is closed ("the connection is closed").
class TcpSocket final : public StreamSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket() override;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to a dotted IPv4 address, closing the connection held before. A refused connection
  // is an error ("connect: Connection refused"); the deadline is timed_out() ("no connection
  // before the deadline").
  Status Connect(const std::string& ipv4, uint16_t port, Deadline deadline) override;
  Status SendAll(std::string_view data, Deadline deadline) override;
  // Appends exactly `count` bytes to `out`; on failure, the bytes that did arrive stay appended.
  Status ReceiveExactly(size_t count, Deadline deadline, std::string* out) override;
  // One receive of whatever has arrived, at least one byte and at most `capacity`, waiting until
  // the deadline for the first byte; `*received` is 0 on failure.
  Status ReceiveSome(char* buffer, size_t capacity, Deadline deadline, size_t* received) override;
  // Lets ReceiveSome wait inside the receive itself, bounded by `milliseconds`, whenever its
  // deadline is that far away (within kReceiveSlackMs): one system call where a wait and a
  // receive take two. A deadline nearer than that is waited for as before.
  Status SetReceiveTimeout(int64_t milliseconds) override;
  // Waits until a byte or the end of the stream can be read.
  Status WaitReadable(Deadline deadline);
  // A connected or accepted socket sends at once (no Nagle); off, the system gathers small
  // sends while earlier ones are not yet acknowledged, as many embedded stacks do.
  void SetNoDelay(bool on);
  // From now on, what arrives is acknowledged at once, not after the system's delay: a peer
  // that keeps Nagle's algorithm on holds each answer until the one before is acknowledged,
  // and a link that waits for that answer would otherwise wait out the delay every time.
  void AcknowledgeAtOnce() override;
  // Asks for send and receive buffers of `bytes` each; gives the bytes of data that each of
  // them holds at least: what may be in flight one way without the other end reading.
  size_t SetBufferBytes(size_t bytes) override;
  void Close() override;
  // Ends both directions without closing: wakes a thread that waits on this socket in another
  // call, which then sees it closed().
  void Shutdown();
  // Whether the peer ended its stream and all it sent has been read. Reads and waits for
  // nothing, so another thread than the one that reads may ask.
  bool PeerEnded() const;

  bool is_open() const override { return handle_ != kNoSocket; }
  // "a.b.c.d:port" of the other end, for logs.
  const std::string& peer() const { return peer_; }

 private:
  friend class TcpListener;
  TcpSocket(SocketHandle handle, std::string peer) : handle_(handle), peer_(std::move(peer)) {}

  // Renews the acknowledgements at once, when asked for, before a receive that may wait.
  void BeforeWait();

  SocketHandle handle_ = kNoSocket;
  int64_t receive_timeout_ms_ = 0;  // 0: no timeout on the receive itself
  bool acknowledge_at_once_ = false;
  std::string peer_;
};

// How far a receive that waits by itself may end after its deadline: the time the request took
// to send before it.
constexpr int64_t kReceiveSlackMs = 1;

// A listening TCP socket.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Port 0 takes a free port; port() then tells which. A failure names the step and the address
  // ("bind: Address already in use (127.0.0.1:7000)").
  Status Listen(const std::string& ipv4, uint16_t port);
  // timed_out() when no connection arrived before the deadline.
  Status Accept(Deadline deadline, TcpSocket* socket);
  void Close();

  uint16_t port() const { return port_; }

 private:
  SocketHandle handle_ = kNoSocket;
  uint16_t port_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SOCKET_H_
