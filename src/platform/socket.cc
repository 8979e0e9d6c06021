#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace velk {
namespace {

std::string ErrnoText(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

bool IsPeerGone(int error_number) {
  return error_number == ECONNRESET || error_number == EPIPE || error_number == ENOTCONN;
}

int RemainingMs(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Round up, so that a deadline a fraction of a millisecond away is not missed by a busy loop.
  return static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
}

// Waits for `events` on `handle` until the deadline; kOk when they came.
IoStatus Wait(int handle, short events, Deadline deadline, std::string* error) {
  for (;;) {
    pollfd entry{handle, events, 0};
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
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool MakeAddress(const std::string& ipv4, uint16_t port, sockaddr_in* address, std::string* error) {
  *address = {};
  address->sin_family = AF_INET;
  address->sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &address->sin_addr) != 1) {
    *error = "not a dotted IPv4 address: \"" + ipv4 + "\"";
    return false;
  }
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

Deadline DeadlineAfter(int64_t milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      receive_timeout_ms_(std::exchange(other.receive_timeout_ms_, 0)),
      peer_(std::move(other.peer_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    receive_timeout_ms_ = std::exchange(other.receive_timeout_ms_, 0);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

void TcpSocket::Close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  receive_timeout_ms_ = 0;
}

void TcpSocket::Shutdown() {
  if (handle_ >= 0) ::shutdown(handle_, SHUT_RDWR);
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
    ssize_t sent = ::send(handle_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
    ssize_t got = ::recv(handle_, out->data() + start + received, count - received, MSG_DONTWAIT);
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

bool TcpSocket::SetReceiveTimeout(int64_t milliseconds, std::string* error) {
  if (!is_open()) {
    *error = "the connection is closed";
    return false;
  }
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  // Sends and the fallback receives say MSG_DONTWAIT, so only the waiting receive blocks.
  int flags = fcntl(handle_, F_GETFL, 0);
  if (setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 || flags < 0 ||
      fcntl(handle_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = ErrnoText("setsockopt", errno);
    return false;
  }
  receive_timeout_ms_ = milliseconds;
  return true;
}

IoStatus TcpSocket::ReceiveSome(char* buffer, size_t capacity, Deadline deadline, size_t* received,
                                std::string* error) {
  *received = 0;
  for (;;) {
    if (!is_open()) {
      *error = "the connection is closed";
      return IoStatus::kClosed;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    const bool waits =
        receive_timeout_ms_ > 0 && left + std::chrono::milliseconds(kReceiveSlackMs) >=
                                       std::chrono::milliseconds(receive_timeout_ms_);
    ssize_t got = ::recv(handle_, buffer, capacity, waits ? 0 : MSG_DONTWAIT);
    if (got > 0) {
      *received = static_cast<size_t>(got);
      return IoStatus::kOk;
    }
    if (got == 0) {
      *error = "the peer closed the connection";
      return IoStatus::kClosed;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = ErrnoText("recv", errno);
      return IsPeerGone(errno) ? IoStatus::kClosed : IoStatus::kError;
    }
    // A waiting receive that timed out leaves no time to wait for; the next pass finds that.
    if (waits) continue;
    IoStatus status = Wait(handle_, POLLIN, deadline, error);
    if (status != IoStatus::kOk) return status;
  }
}

IoStatus TcpSocket::WaitReadable(Deadline deadline, std::string* error) {
  if (!is_open()) {
    *error = "the connection is closed";
    return IoStatus::kClosed;
  }
  return Wait(handle_, POLLIN, deadline, error);
}

TcpListener::~TcpListener() { Close(); }

void TcpListener::Close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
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
    int handle = ::accept4(handle_, reinterpret_cast<sockaddr*>(&address), &size,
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
