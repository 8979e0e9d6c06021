#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/socket_internal.h"

namespace velk {
namespace {

std::string ErrnoText(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

bool IsPeerGone(int error_number) {
  return error_number == ECONNRESET || error_number == EPIPE || error_number == ENOTCONN;
}

// Every handle here is a file descriptor.
int Fd(SocketHandle handle) { return static_cast<int>(handle); }

// Waits for `events` on `handle` until the deadline; kOk when they came.
IoStatus Wait(SocketHandle handle, short events, Deadline deadline, std::string* error) {
  for (;;) {
    pollfd entry{Fd(handle), events, 0};
    int ready = poll(&entry, 1, RemainingMs(deadline));
    if (ready > 0) return IoStatus::kOk;
    if (ready == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = "no answer before the deadline";
        return IoStatus::kTimeout;
      }
      continue;
    }
    if (errno != EINTR) {
      *error = ErrnoText("poll", errno);
      return IoStatus::kError;
    }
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

bool SetNonBlocking(int handle, std::string* error) {
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) {
    *error = ErrnoText("fcntl", errno);
    return false;
  }
  return true;
}

}  // namespace

void TcpSocket::Close() {
  if (is_open()) ::close(Fd(handle_));
  handle_ = kNoSocket;
}

void TcpSocket::Shutdown() {
  if (is_open()) ::shutdown(Fd(handle_), SHUT_RDWR);
}

IoStatus TcpSocket::Connect(const std::string& ipv4, uint16_t port, Deadline deadline,
                            std::string* error) {
  Close();
  sockaddr_in address;
  if (!MakeAddress(ipv4, port, &address, error)) return IoStatus::kError;
  int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    *error = ErrnoText("socket", errno);
    return IoStatus::kError;
  }
  TcpSocket pending(handle, Dotted(address));
  if (!SetNonBlocking(handle, error)) return IoStatus::kError;
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      *error = ErrnoText("connect", errno);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(handle, POLLOUT, deadline, error);
    if (waited != IoStatus::kOk) {
      if (waited == IoStatus::kTimeout) *error = "no connection before the deadline";
      return waited;
    }
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
    if (failure != 0) {
      *error = ErrnoText("connect", failure);
      return IoStatus::kError;
    }
  }
  int one = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *this = std::move(pending);
  return IoStatus::kOk;
}

IoStatus TcpSocket::SendAll(std::string_view data, Deadline deadline, std::string* error) {
  while (!data.empty()) {
    if (!is_open()) {
      *error = "the connection is closed";
      return IoStatus::kClosed;
    }
    ssize_t sent = ::send(Fd(handle_), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      IoStatus waited = Wait(handle_, POLLOUT, deadline, error);
      if (waited != IoStatus::kOk) return waited;
      continue;
    }
    *error = ErrnoText("send", errno);
    return IsPeerGone(errno) ? IoStatus::kClosed : IoStatus::kError;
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
    ssize_t got =
        ::recv(Fd(handle_), out->data() + start + received, count - received, MSG_DONTWAIT);
    if (got > 0) {
      received += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      *error = "the peer closed the connection";
      status = IoStatus::kClosed;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      status = Wait(handle_, POLLIN, deadline, error);
      if (status != IoStatus::kOk) break;
      continue;
    }
    *error = ErrnoText("recv", errno);
    status = IsPeerGone(errno) ? IoStatus::kClosed : IoStatus::kError;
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
  return Wait(handle_, POLLIN, deadline, error);
}

void TcpListener::Close() {
  if (handle_ != kNoSocket) ::close(Fd(handle_));
  handle_ = kNoSocket;
}

bool TcpListener::Listen(const std::string& ipv4, uint16_t port, std::string* error) {
  Close();
  sockaddr_in address;
  if (!MakeAddress(ipv4, port, &address, error)) return false;
  int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    *error = ErrnoText("socket", errno);
    return false;
  }
  int one = 1;
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t size = sizeof address;
  const char* failed = nullptr;
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failed = "bind";
  } else if (::listen(handle, SOMAXCONN) != 0) {
    failed = "listen";
  } else if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    failed = "getsockname";
  }
  if (failed != nullptr) {
    *error = ErrnoText(failed, errno) + " (" + ipv4 + ":" + std::to_string(port) + ")";
    ::close(handle);
    return false;
  }
  if (!SetNonBlocking(handle, error)) {
    ::close(handle);
    return false;
  }
  handle_ = handle;
  port_ = ntohs(address.sin_port);
  return true;
}

IoStatus TcpListener::Accept(Deadline deadline, TcpSocket* socket, std::string* error) {
  for (;;) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int handle = ::accept4(Fd(handle_), reinterpret_cast<sockaddr*>(&address), &size,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle >= 0) {
      int one = 1;
      setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      *socket = TcpSocket(handle, Dotted(address));
      return IoStatus::kOk;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = ErrnoText("accept", errno);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(handle_, POLLIN, deadline, error);
    if (waited != IoStatus::kOk) return waited;
  }
}

}  // namespace velk
