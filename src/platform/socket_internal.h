// The system's socket calls behind platform/socket.h, one small function each, implemented by
// socket_posix.cc and socket_windows.cc. No call here waits unless it says so; the loops,
// deadlines and statuses of socket.cc are the same on every system.
#ifndef VELKCONS_PLATFORM_SOCKET_INTERNAL_H_
#define VELKCONS_PLATFORM_SOCKET_INTERNAL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace velk {

using IPv4Bytes = std::array<uint8_t, 4>;

// Four decimal numbers from 0 to 255 joined by dots, without leading zeros ("192.168.0.5"):
// the same rule on every system, whatever its C library accepts.
bool ParseDottedIPv4(std::string_view text, IPv4Bytes* bytes);
// Each byte as a decimal number without leading zeros, first byte first: "192.168.0.5".
std::string DottedText(const IPv4Bytes& bytes);
// Milliseconds until the deadline for a system wait, rounded up; 0 when it has passed.
int RemainingMs(Deadline deadline);

// How one non-blocking call went. An interrupted call is repeated inside.
enum class CallStatus {
  kDone,
  kWouldBlock,  // try again once the socket is ready
  kPeerGone,    // reset, broken pipe, not connected
  kFailed,      // `error` says what
};

enum class Want { kRead, kWrite, kConnect };

// A new TCP socket that child processes do not inherit; kNoSocket with `error` set.
SocketHandle OpenSocket(std::string* error);
void CloseSocket(SocketHandle handle);
void ShutdownSocket(SocketHandle handle);
// Whether the peer ended the stream and nothing it sent is left unread; reads nothing and does
// not wait, whether or not the socket blocks.
bool StreamEnded(SocketHandle handle);
// Sends without delay (no Nagle) when `on`: every frame is a request or an answer that the
// other end waits for. Off, small sends wait for the peer's acknowledgement of earlier ones.
void SetNoDelay(SocketHandle handle, bool on);
// Makes the socket acknowledge what it receives at once rather than after the system's
// delayed-acknowledgement timer (40 ms on Linux, 200 ms on Windows): a peer with Nagle's
// algorithm on holds its next answer until its last one is acknowledged. Start once after the
// connect; renew before each wait for data, as some systems drop the mode by themselves. Best
// effort: a system without the option keeps its delay.
void StartAcknowledgingAtOnce(SocketHandle handle);
// Asks for send and receive buffers of `bytes` each; gives the bytes of data that the smaller
// of the two granted holds (the system may grant less, and count its bookkeeping in them).
size_t SetBufferBytes(SocketHandle handle, size_t bytes);
void RenewAcknowledgingAtOnce(SocketHandle handle);

// kOk when the socket is ready, kTimeout at the deadline, kError otherwise.
IoStatus WaitFor(SocketHandle handle, Want want, Deadline deadline, std::string* error);

// Starts connecting: kDone when connected at once, kWouldBlock when under way.
CallStatus StartConnect(SocketHandle handle, const IPv4Bytes& address, uint16_t port,
                        std::string* error);
// After WaitFor(kConnect): true when the connect under way succeeded.
bool FinishConnect(SocketHandle handle, std::string* error);

// One send that does not wait; `*sent` bytes went.
CallStatus SendOnce(SocketHandle handle, std::string_view data, size_t* sent, std::string* error);
// One receive; kDone with `*received` 0 is the end of the stream. With `wait_ms` 0 it does not
// wait; otherwise it waits up to `wait_ms` (the value given to SetWaitingReceive) for the first
// byte, and kWouldBlock then means that time passed.
CallStatus ReceiveOnce(SocketHandle handle, char* buffer, size_t size, int64_t wait_ms,
                       size_t* received, std::string* error);
// Makes receives that wait `milliseconds` possible: on POSIX a receive timeout on the socket, so
// that the wait and the receive are one system call.
bool SetWaitingReceive(SocketHandle handle, int64_t milliseconds, std::string* error);

// Binds `address`:`port` (0: a free port) for exclusive use: a port that another socket listens
// on is an error.
bool Bind(SocketHandle handle, const IPv4Bytes& address, uint16_t port, std::string* error);
bool StartListening(SocketHandle handle, std::string* error);
// The port the socket is bound to.
bool LocalPort(SocketHandle handle, uint16_t* port, std::string* error);
// One accept: the new socket (non-blocking, not inherited) and its peer's address.
CallStatus AcceptOne(SocketHandle listener, SocketHandle* accepted, IPv4Bytes* peer,
                     uint16_t* peer_port, std::string* error);

// The first IPv4 address of `host`; false with `reason` set (the system's words).
bool LookUpIPv4(const std::string& host, IPv4Bytes* bytes, std::string* reason);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SOCKET_INTERNAL_H_
