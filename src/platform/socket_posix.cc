#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/socket_internal.h"

namespace velk {
namespace {

// Every handle here is a file descriptor.
int Fd(SocketHandle handle) { return static_cast<int>(handle); }

std::string ErrnoText(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

sockaddr_in MakeAddress(const IPv4Bytes& bytes, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, bytes.data(), bytes.size());
  return address;
}

// The status of a send or receive that failed with `error_number`.
CallStatus Failed(const char* what, int error_number, std::string* error) {
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) return CallStatus::kWouldBlock;
  *error = ErrnoText(what, error_number);
  const bool gone = error_number == ECONNRESET || error_number == EPIPE ||
                    error_number == ENOTCONN || error_number == ECONNABORTED;
  return gone ? CallStatus::kPeerGone : CallStatus::kFailed;
}

}  // namespace

SocketHandle OpenSocket(std::string* error) {
  int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (handle < 0) {
    *error = ErrnoText("socket", errno);
    return kNoSocket;
  }
  return handle;
}

void CloseSocket(SocketHandle handle) { ::close(Fd(handle)); }

void ShutdownSocket(SocketHandle handle) { ::shutdown(Fd(handle), SHUT_RDWR); }

bool StreamEnded(SocketHandle handle) {
  char byte = 0;
  ssize_t count = 0;
  do {
    count = ::recv(Fd(handle), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (count < 0 && errno == EINTR);
  return count == 0;
}

void SetNoDelay(SocketHandle handle, bool on) {
  int value = on ? 1 : 0;
  setsockopt(Fd(handle), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Linux leaves quick-ack mode by itself once the connection looks interactive (data sent soon
// after data received, as a pipeline does): the option is set anew before each wait.
void StartAcknowledgingAtOnce(SocketHandle handle) { RenewAcknowledgingAtOnce(handle); }

void RenewAcknowledgingAtOnce(SocketHandle handle) {
  int one = 1;
  setsockopt(Fd(handle), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

IoStatus WaitFor(SocketHandle handle, Want want, Deadline deadline, std::string* error) {
  const short events = want == Want::kRead ? POLLIN : POLLOUT;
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

CallStatus StartConnect(SocketHandle handle, const IPv4Bytes& address, uint16_t port,
                        std::string* error) {
  sockaddr_in target = MakeAddress(address, port);
  if (::connect(Fd(handle), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    return CallStatus::kDone;
  }
  if (errno == EINPROGRESS) return CallStatus::kWouldBlock;
  *error = ErrnoText("connect", errno);
  return CallStatus::kFailed;
}

bool FinishConnect(SocketHandle handle, std::string* error) {
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  if (failure == 0) return true;
  *error = ErrnoText("connect", failure);
  return false;
}

// The socket is blocking once SetWaitingReceive made it so: the calls that must not wait say
// MSG_DONTWAIT.
CallStatus SendOnce(SocketHandle handle, std::string_view data, size_t* sent, std::string* error) {
  for (;;) {
    ssize_t count = ::send(Fd(handle), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      *sent = static_cast<size_t>(count);
      return CallStatus::kDone;
    }
    if (errno != EINTR) return Failed("send", errno, error);
  }
}

CallStatus ReceiveOnce(SocketHandle handle, char* buffer, size_t size, int64_t wait_ms,
                       size_t* received, std::string* error) {
  for (;;) {
    ssize_t count = ::recv(Fd(handle), buffer, size, wait_ms > 0 ? 0 : MSG_DONTWAIT);
    if (count >= 0) {
      *received = static_cast<size_t>(count);
      return CallStatus::kDone;
    }
    if (errno != EINTR) return Failed("recv", errno, error);
  }
}

size_t SetBufferBytes(SocketHandle handle, size_t bytes) {
  size_t granted = bytes;
  for (int option : {SO_SNDBUF, SO_RCVBUF}) {
    int size = static_cast<int>(bytes);
    setsockopt(Fd(handle), SOL_SOCKET, option, &size, sizeof size);
    socklen_t length = sizeof size;
    if (getsockopt(Fd(handle), SOL_SOCKET, option, &size, &length) != 0) size = 0;
    // Linux doubles the size asked for and gives that, half of it for its own bookkeeping.
    granted = std::min(granted, static_cast<size_t>(std::max(size, 0)) / 2);
  }
  return granted;
}

bool SetWaitingReceive(SocketHandle handle, int64_t milliseconds, std::string* error) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  const int flags = fcntl(Fd(handle), F_GETFL, 0);
  if (setsockopt(Fd(handle), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 || flags < 0 ||
      fcntl(Fd(handle), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = ErrnoText("setsockopt", errno);
    return false;
  }
  return true;
}

bool Bind(SocketHandle handle, const IPv4Bytes& address, uint16_t port, std::string* error) {
  // A port whose last listener has just gone can be taken again at once; a port another socket
  // listens on still cannot.
  int one = 1;
  setsockopt(Fd(handle), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in local = MakeAddress(address, port);
  if (::bind(Fd(handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return true;
  *error = ErrnoText("bind", errno);
  return false;
}

bool StartListening(SocketHandle handle, std::string* error) {
  if (::listen(Fd(handle), SOMAXCONN) == 0) return true;
  *error = ErrnoText("listen", errno);
  return false;
}

bool LocalPort(SocketHandle handle, uint16_t* port, std::string* error) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(Fd(handle), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    *error = ErrnoText("getsockname", errno);
    return false;
  }
  *port = ntohs(local.sin_port);
  return true;
}

CallStatus AcceptOne(SocketHandle listener, SocketHandle* accepted, IPv4Bytes* peer,
                     uint16_t* peer_port, std::string* error) {
  for (;;) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int handle = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&address), &size,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle >= 0) {
      *accepted = handle;
      std::memcpy(peer->data(), &address.sin_addr, peer->size());
      *peer_port = ntohs(address.sin_port);
      return CallStatus::kDone;
    }
    if (errno != EINTR) return Failed("accept", errno, error);
  }
}

bool LookUpIPv4(const std::string& host, IPv4Bytes* bytes, std::string* reason) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failure = getaddrinfo(host.c_str(), nullptr, &hints, &found); failure != 0) {
    *reason = gai_strerror(failure);
    return false;
  }
  std::memcpy(bytes->data(), &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
              bytes->size());
  freeaddrinfo(found);
  return true;
}

}  // namespace velk
