#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <utility>

#include "platform/socket_internal.h"
#include "platform/wide_text.h"
#include "platform/winsock_start.h"

namespace velk {
namespace {

SOCKET Sock(SocketHandle handle) { return static_cast<SOCKET>(handle); }

std::string WsaText(const char* what, int code) {
  return std::string(what) + ": " + WindowsErrorText(static_cast<unsigned long>(code));
}

bool IsPeerGone(int code) {
  return code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAENOTCONN ||
         code == WSAESHUTDOWN;
}

enum class Want { kRead, kWrite, kConnect };

// Waits with select() until the deadline; kOk when the socket is ready. WSAPoll would be the
// twin of poll(), but some Windows versions never report a refused connect through it; select()
// reports it in the exception set.
IoStatus Wait(SocketHandle handle, Want want, Deadline deadline, std::string* error) {
  for (;;) {
    fd_set read_set, write_set, except_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&except_set);
    if (want == Want::kRead) FD_SET(Sock(handle), &read_set);
    if (want != Want::kRead) FD_SET(Sock(handle), &write_set);
    if (want == Want::kConnect) FD_SET(Sock(handle), &except_set);
    const int ms = RemainingMs(deadline);
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    int ready = select(0, &read_set, &write_set, &except_set, &timeout);
    if (ready > 0) return IoStatus::kOk;
    if (ready == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = "no answer before the deadline";
        return IoStatus::kTimeout;
      }
      continue;
    }
    *error = WsaText("select", WSAGetLastError());
    return IoStatus::kError;
  }
}

std::string Dotted(const sockaddr_in& address) {
  IPv4Bytes bytes;
  std::memcpy(bytes.data(), &address.sin_addr, bytes.size());
  return DottedPeer(bytes, ntohs(address.sin_port));
}

bool MakeAddress(const std::string& ipv4, uint16_t port, sockaddr_in* address, std::string* error) {
  IPv4Bytes bytes;
  if (!ParseDottedIPv4(ipv4, &bytes)) {
    *error = "not a dotted IPv4 address: \"" + ipv4 + "\"";
    return false;
  }
  *address = {};
  address->sin_family = AF_INET;
  address->sin_port = htons(port);
  std::memcpy(&address->sin_addr, bytes.data(), bytes.size());
  return true;
}

// A new non-blocking TCP socket that child processes do not inherit.
SOCKET NewSocket(std::string* error) {
  if (!StartWinsock(error)) return INVALID_SOCKET;
  SOCKET handle =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) {
    *error = WsaText("socket", WSAGetLastError());
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  if (ioctlsocket(handle, FIONBIO, &non_blocking) != 0) {
    *error = WsaText("ioctlsocket", WSAGetLastError());
    closesocket(handle);
    return INVALID_SOCKET;
  }
  return handle;
}

void SetNoDelay(SOCKET handle) {
  BOOL one = TRUE;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// One send() or recv() takes an int count.
int Chunk(size_t size) { return static_cast<int>(std::min<size_t>(size, 1 << 30)); }

}  // namespace

void TcpSocket::Close() {
  if (is_open()) closesocket(Sock(handle_));
  handle_ = kNoSocket;
}

void TcpSocket::Shutdown() {
  if (is_open()) ::shutdown(Sock(handle_), SD_BOTH);
}

IoStatus TcpSocket::Connect(const std::string& ipv4, uint16_t port, Deadline deadline,
                            std::string* error) {
  Close();
  sockaddr_in address;
  if (!MakeAddress(ipv4, port, &address, error)) return IoStatus::kError;
  SOCKET handle = NewSocket(error);
  if (handle == INVALID_SOCKET) return IoStatus::kError;
  TcpSocket pending(static_cast<SocketHandle>(handle), Dotted(address));
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
      *error = WsaText("connect", code);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(pending.handle_, Want::kConnect, deadline, error);
    if (waited != IoStatus::kOk) {
      if (waited == IoStatus::kTimeout) *error = "no connection before the deadline";
      return waited;
    }
    int failure = 0;
    int size = sizeof failure;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0) {
      failure = WSAGetLastError();
    }
    if (failure != 0) {
      *error = WsaText("connect", failure);
      return IoStatus::kError;
    }
  }
  SetNoDelay(handle);
  *this = std::move(pending);
  return IoStatus::kOk;
}

IoStatus TcpSocket::SendAll(std::string_view data, Deadline deadline, std::string* error) {
  while (!data.empty()) {
    if (!is_open()) {
      *error = "the connection is closed";
      return IoStatus::kClosed;
    }
    int sent = ::send(Sock(handle_), data.data(), Chunk(data.size()), 0);
    if (sent > 0) {
      data.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    int code = WSAGetLastError();
    if (sent < 0 && code == WSAEWOULDBLOCK) {
      IoStatus waited = Wait(handle_, Want::kWrite, deadline, error);
      if (waited != IoStatus::kOk) return waited;
      continue;
    }
    *error = WsaText("send", code);
    return IsPeerGone(code) ? IoStatus::kClosed : IoStatus::kError;
  }
  return IoStatus::kOk;
}

IoStatus TcpSocket::ReceiveExactly(size_t count, Deadline deadline, std::string* out,
                                   std::string* error) {
  size_t start = out->size();
  out->resize(start + count);
  size_t received = 0;
  IoStatus status = IoStatus::kOk;
  while (received < count) {
    if (!is_open()) {
      *error = "the connection is closed";
      status = IoStatus::kClosed;
      break;
    }
    int got = ::recv(Sock(handle_), out->data() + start + received, Chunk(count - received), 0);
    if (got > 0) {
      received += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      *error = "the peer closed the connection";
      status = IoStatus::kClosed;
      break;
    }
    int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
      status = Wait(handle_, Want::kRead, deadline, error);
      if (status != IoStatus::kOk) break;
      continue;
    }
    *error = WsaText("recv", code);
    status = IsPeerGone(code) ? IoStatus::kClosed : IoStatus::kError;
    break;
  }
  out->resize(start + received);
  return status;
}

IoStatus TcpSocket::WaitReadable(Deadline deadline, std::string* error) {
  if (!is_open()) {
    *error = "the connection is closed";
    return IoStatus::kClosed;
  }
  return Wait(handle_, Want::kRead, deadline, error);
}

void TcpListener::Close() {
  if (handle_ != kNoSocket) closesocket(Sock(handle_));
  handle_ = kNoSocket;
}

bool TcpListener::Listen(const std::string& ipv4, uint16_t port, std::string* error) {
  Close();
  sockaddr_in address;
  if (!MakeAddress(ipv4, port, &address, error)) return false;
  SOCKET handle = NewSocket(error);
  if (handle == INVALID_SOCKET) return false;
  // SO_REUSEADDR on Windows would let a second listener take the port over; exclusive use
  // makes a busy port an error, as on POSIX.
  BOOL one = TRUE;
  setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
             sizeof one);
  int size = sizeof address;
  const char* failed = nullptr;
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failed = "bind";
  } else if (::listen(handle, SOMAXCONN) != 0) {
    failed = "listen";
  } else if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    failed = "getsockname";
  }
  if (failed != nullptr) {
    *error = WsaText(failed, WSAGetLastError()) + " (" + ipv4 + ":" + std::to_string(port) + ")";
    closesocket(handle);
    return false;
  }
  handle_ = static_cast<SocketHandle>(handle);
  port_ = ntohs(address.sin_port);
  return true;
}

IoStatus TcpListener::Accept(Deadline deadline, TcpSocket* socket, std::string* error) {
  for (;;) {
    sockaddr_in address{};
    int size = sizeof address;
    SOCKET handle = ::accept(Sock(handle_), reinterpret_cast<sockaddr*>(&address), &size);
    if (handle != INVALID_SOCKET) {
      // An accepted socket takes the listener's non-blocking mode; inheritance is switched off.
      SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
      SetNoDelay(handle);
      *socket = TcpSocket(static_cast<SocketHandle>(handle), Dotted(address));
      return IoStatus::kOk;
    }
    int code = WSAGetLastError();
    if (code == WSAECONNRESET) continue;
    if (code != WSAEWOULDBLOCK) {
      *error = WsaText("accept", code);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(handle_, Want::kRead, deadline, error);
    if (waited != IoStatus::kOk) return waited;
  }
}

}  // namespace velk
