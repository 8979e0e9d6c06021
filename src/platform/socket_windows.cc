/*
 * Carries out the calls of socket_internal.h with Winsock, giving callers the same results as on
 * POSIX. OpenSocket and LookUpIPv4 start Winsock themselves, as they can be the first call made;
 * the other calls of the interface work on a handle that came from OpenSocket or AcceptOne.
 * Sockets stay non-blocking for their whole life, so time is spent waiting only in WaitFor, which
 * ReceiveOnce also uses for a receive that waits. Errors come from WSAGetLastError, and Failed
 * sorts them into would wait, peer gone and real errors.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>

#include <algorithm>
#include <cstring>

#include "platform/socket_internal.h"
#include "platform/wide_text.h"
#include "platform/winsock_start.h"

namespace velk {
namespace {

// kNoSocket, -1, becomes INVALID_SOCKET, which has all bits set, so both sides agree on what no
// socket is.
SOCKET Sock(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// The system's refusal of `what`, in Windows' words: "send: ...".
Status WsaStatus(const char* what, int code) {
  return Status::Error(std::string(what) + ": " +
                       WindowsErrorText(static_cast<unsigned long>(code)));
}

sockaddr_in MakeAddress(const IPv4Bytes& bytes, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, bytes.data(), bytes.size());
  return address;
}

// The status of a call that failed with WSAGetLastError() `code`: ok when it would have had to
// wait.
Status Failed(const char* what, int code) {
  // As on POSIX, ok leaves the caller's count at 0 or its handle untouched, which is how it learns
  // to wait and try again.
  if (code == WSAEWOULDBLOCK) return Status();
  // Winsock has no broken pipe error here: a send after the sending side was shut down gives
  // WSAESHUTDOWN.
  const bool gone = code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAENOTCONN ||
                    code == WSAESHUTDOWN;
  if (gone) return Status::Closed(WsaStatus(what, code).Message());
  return WsaStatus(what, code);
}

// One send() or recv() takes an int count.
int Chunk(size_t size) { return static_cast<int>(std::min<size_t>(size, 1 << 30)); }

}  // namespace

Status OpenSocket(SocketHandle* handle) {
  if (Status started = StartWinsock(); !started.ok()) return started;
  // The flag keeps the handle from child processes from the moment it exists, with no gap in which
  // another thread could start one.
  SOCKET opened =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (opened == INVALID_SOCKET) return WsaStatus("socket", WSAGetLastError());
  u_long non_blocking = 1;
  if (ioctlsocket(opened, FIONBIO, &non_blocking) != 0) {
    // The error is read before closesocket, which may replace it. The socket is closed here
    // because `*handle` was not set and the caller has nothing to close.
    Status failed = WsaStatus("ioctlsocket", WSAGetLastError());
    closesocket(opened);
    return failed;
  }
  *handle = static_cast<SocketHandle>(opened);
  return Status();
}

void CloseSocket(SocketHandle handle) { closesocket(Sock(handle)); }

void ShutdownSocket(SocketHandle handle) { ::shutdown(Sock(handle), SD_BOTH); }

// The sockets stay non-blocking on Windows, so the peek does not wait.
bool StreamEnded(SocketHandle handle) {
  char byte = 0;
  // Nothing to read yet fails with WSAEWOULDBLOCK, so -1 means not ended, as does any other error;
  // 0 is the end of the stream alone.
  return ::recv(Sock(handle), &byte, 1, MSG_PEEK) == 0;
}

void SetNoDelay(SocketHandle handle, bool on) {
  BOOL value = on ? TRUE : FALSE;
  setsockopt(Sock(handle), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
             sizeof value);
}

// An acknowledgement for every segment, for good: Windows keeps the setting on the socket.
void StartAcknowledgingAtOnce(SocketHandle handle) {
  DWORD frequency = 1;
  DWORD returned = 0;
  // Without an overlapped structure WSAIoctl requires the address of a byte count, though nothing
  // is returned. A failure is ignored and leaves the system's delay in place.
  WSAIoctl(Sock(handle), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0,
           &returned, nullptr, nullptr);
}

// Nothing to renew, as the setting made at the start stays; the function exists so that the shared
// code can call it on every system.
void RenewAcknowledgingAtOnce(SocketHandle) {}

// Windows reports the size as it was set, so unlike on Linux nothing is halved: 65536 asked for
// and granted counts as 65536. The smaller buffer decides, the result never exceeds `bytes`, and a
// size that cannot be read counts as 0.
size_t SetBufferBytes(SocketHandle handle, size_t bytes) {
  size_t granted = bytes;
  for (int option : {SO_SNDBUF, SO_RCVBUF}) {
    int size = static_cast<int>(bytes);
    setsockopt(Sock(handle), SOL_SOCKET, option, reinterpret_cast<const char*>(&size), sizeof size);
    int length = sizeof size;
    if (getsockopt(Sock(handle), SOL_SOCKET, option, reinterpret_cast<char*>(&size), &length) !=
        0) {
      size = 0;
    }
    granted = std::min(granted, static_cast<size_t>(std::max(size, 0)));
  }
  return granted;
}

// select() and not WSAPoll, the twin of poll(): some Windows versions never report a refused
// connect through WSAPoll, while select() puts it in the exception set.
Status WaitFor(SocketHandle handle, Want want, Deadline deadline) {
  for (;;) {
    // select overwrites the sets with the sockets that are ready, so they are filled anew on each
    // pass. At least one always holds the socket, as Winsock rejects a call with three empty sets.
    fd_set read_set, write_set, except_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&except_set);
    if (want == Want::kRead) FD_SET(Sock(handle), &read_set);
    if (want != Want::kRead) FD_SET(Sock(handle), &write_set);
    // A connect that succeeds shows up in the write set and one that fails in the exception set;
    // without the latter a refusal would look like silence until the deadline.
    if (want == Want::kConnect) FD_SET(Sock(handle), &except_set);
    const int ms = RemainingMs(deadline);
    // 1500 ms becomes 1 s and 500000 us. When the deadline has passed, both are 0 and select looks
    // once without waiting.
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument, which on POSIX is the highest descriptor plus one.
    int ready = select(0, &read_set, &write_set, &except_set, &timeout);
    if (ready > 0) return Status();
    if (ready < 0) return WsaStatus("select", WSAGetLastError());
    // A return of 0 before the deadline goes round again with the time that is left, so
    // timed_out() never comes early.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Timeout("no answer before the deadline");
    }
  }
}

Status StartConnect(SocketHandle handle, const IPv4Bytes& address, uint16_t port, bool* under_way) {
  sockaddr_in target = MakeAddress(address, port);
  *under_way = false;
  if (::connect(Sock(handle), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    return Status();
  }
  int code = WSAGetLastError();
  // For a non-blocking connect Winsock says WSAEWOULDBLOCK where POSIX says EINPROGRESS: the
  // handshake has started and goes on.
  if (code != WSAEWOULDBLOCK) return WsaStatus("connect", code);
  *under_way = true;
  return Status();
}

Status FinishConnect(SocketHandle handle) {
  int failure = 0;
  int size = sizeof failure;
  // WaitFor returns ok for a failed connect too, since the exception set also counts as ready;
  // SO_ERROR holds the outcome, 0 for success.
  if (getsockopt(Sock(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) !=
      0) {
    failure = WSAGetLastError();
  }
  if (failure == 0) return Status();
  return WsaStatus("connect", failure);
}

Status SendOnce(SocketHandle handle, std::string_view data, size_t* sent) {
  *sent = 0;
  // `*sent` may be less than the data: a full buffer or the limit in Chunk can cut a send short.
  // Of 3 GiB one call takes at most 1 GiB, and the caller sends the rest from there.
  int count = ::send(Sock(handle), data.data(), Chunk(data.size()), 0);
  if (count == SOCKET_ERROR) return Failed("send", WSAGetLastError());
  *sent = static_cast<size_t>(count);
  return Status();
}

// Winsock has no receive that waits on a socket whose other calls must not: a waiting receive
// is a wait for the first byte, then a receive.
Status ReceiveOnce(SocketHandle handle, char* buffer, size_t size, int64_t wait_ms,
                   size_t* received) {
  *received = 0;
  if (wait_ms > 0) {
    const Status waited = WaitFor(handle, Want::kRead, DeadlineAfter(wait_ms));
    // Time running out is ok with `*received` at 0, the same answer that a receive timeout gives
    // on POSIX.
    if (waited.timed_out()) return Status();
    if (!waited.ok()) return waited;
  }
  // If nothing is there after all, the non-blocking receive fails with WSAEWOULDBLOCK, which again
  // becomes ok with 0 bytes. `size` must be above 0, or the result 0 would be taken for the end of
  // the stream.
  int count = ::recv(Sock(handle), buffer, Chunk(size), 0);
  if (count == SOCKET_ERROR) return Failed("recv", WSAGetLastError());
  if (count == 0) return Status::Closed("the peer closed the connection");
  *received = static_cast<size_t>(count);
  return Status();
}

// Needs no preparation, as ReceiveOnce waits with WaitFor for the `wait_ms` of each call.
Status SetWaitingReceive(SocketHandle, int64_t) { return Status(); }

Status Bind(SocketHandle handle, const IPv4Bytes& address, uint16_t port) {
  // SO_REUSEADDR on Windows would let a second listener take the port over.
  BOOL one = TRUE;
  // The option must be set before bind, which is when Windows checks whether the port may be
  // shared.
  setsockopt(Sock(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
             sizeof one);
  sockaddr_in local = MakeAddress(address, port);
  if (::bind(Sock(handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
    return Status();
  }
  return WsaStatus("bind", WSAGetLastError());
}

Status StartListening(SocketHandle handle) {
  if (::listen(Sock(handle), SOMAXCONN) == 0) return Status();
  return WsaStatus("listen", WSAGetLastError());
}

// After a Bind to port 0 this is the way to learn which port the system chose; ntohs brings it
// back to the machine's byte order.
Status LocalPort(SocketHandle handle, uint16_t* port) {
  sockaddr_in local{};
  int size = sizeof local;
  if (getsockname(Sock(handle), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return WsaStatus("getsockname", WSAGetLastError());
  }
  *port = ntohs(local.sin_port);
  return Status();
}

Status AcceptOne(SocketHandle listener, SocketHandle* accepted, IPv4Bytes* peer,
                 uint16_t* peer_port) {
  sockaddr_in address{};
  int size = sizeof address;
  SOCKET handle = ::accept(Sock(listener), reinterpret_cast<sockaddr*>(&address), &size);
  // With no client waiting the code is WSAEWOULDBLOCK and the result ok, with `*accepted` as the
  // caller set it. A client that left the queue gives WSAECONNRESET, reported as closed().
  if (handle == INVALID_SOCKET) return Failed("accept", WSAGetLastError());
  // The accepted socket is non-blocking like its listener; child processes must not get it.
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  *accepted = static_cast<SocketHandle>(handle);
  std::memcpy(peer->data(), &address.sin_addr, peer->size());
  *peer_port = ntohs(address.sin_port);
  return Status();
}

Status LookUpIPv4(const std::string& host, IPv4Bytes* bytes) {
  if (Status started = StartWinsock(); !started.ok()) return started;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failure = getaddrinfo(host.c_str(), nullptr, &hints, &found); failure != 0) {
    // On Windows getaddrinfo returns a Winsock error code, so the text comes from the same
    // function as for other errors. No step is put before it, as the caller expects the reason
    // alone.
    return Status::Error(WindowsErrorText(static_cast<unsigned long>(failure)));
  }
  // The AF_INET hint makes the entry a sockaddr_in; its four bytes are in network order, which is
  // the order of IPv4Bytes.
  std::memcpy(bytes->data(), &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
              bytes->size());
  freeaddrinfo(found);
  return Status();
}

}  // namespace velk
