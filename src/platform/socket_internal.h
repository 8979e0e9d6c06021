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

enum class Want { kRead, kWrite, kConnect };

// A new TCP socket that child processes do not inherit, in `*handle`.
Status OpenSocket(SocketHandle* handle);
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

// Ok when the socket is ready, timed_out() at the deadline ("no answer before the deadline").
Status WaitFor(SocketHandle handle, Want want, Deadline deadline);

// Starts connecting; `*under_way` when WaitFor(kConnect) and FinishConnect must end it.
Status StartConnect(SocketHandle handle, const IPv4Bytes& address, uint16_t port, bool* under_way);
// After WaitFor(kConnect): ok when the connect under way succeeded.
Status FinishConnect(SocketHandle handle);

// The one-call transfers below are interrupted calls repeated, and closed() when the peer is
// gone (reset, broken pipe, not connected).
//
// One send that does not wait; `*sent` bytes went, 0 when the socket takes none until it is
// ready again.
Status SendOnce(SocketHandle handle, std::string_view data, size_t* sent);
// One receive. The end of the stream is closed() ("the peer closed the connection"). With
// `wait_ms` 0 it does not wait; otherwise it waits up to `wait_ms` (the value given to
// SetWaitingReceive) for the first byte. `*received` 0 means nothing arrived in that time.
Status ReceiveOnce(SocketHandle handle, char* buffer, size_t size, int64_t wait_ms,
                   size_t* received);
// Makes receives that wait `milliseconds` possible: on POSIX a receive timeout on the socket, so
// that the wait and the receive are one system call.
Status SetWaitingReceive(SocketHandle handle, int64_t milliseconds);

// Binds `address`:`port` (0: a free port) for exclusive use: a port that another socket listens
// on is an error.
Status Bind(SocketHandle handle, const IPv4Bytes& address, uint16_t port);
Status StartListening(SocketHandle handle);
// The port the socket is bound to.
Status LocalPort(SocketHandle handle, uint16_t* port);
// One accept: the new socket (non-blocking, not inherited) and its peer's address; `*accepted`
// stays kNoSocket when no connection is waiting. closed() when a client gave up before it was
// accepted.
Status AcceptOne(SocketHandle listener, SocketHandle* accepted, IPv4Bytes* peer,
                 uint16_t* peer_port);

// The first IPv4 address of `host`; a failure's reason is the system's words.
Status LookUpIPv4(const std::string& host, IPv4Bytes* bytes);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SOCKET_INTERNAL_H_
