/*
 * Carries out the calls of socket_internal.h on POSIX file descriptors and turns errno into Status
 * values. A client goes through OpenSocket and StartConnect and, when the connect is left under
 * way, WaitFor with kConnect and then FinishConnect; a listener goes through OpenSocket, Bind,
 * StartListening and AcceptOne. Transfers report that they would have to wait as ok with a count
 * of 0, so a caller pairs them with WaitFor. Sockets start non-blocking; after SetWaitingReceive a
 * ReceiveOnce with `wait_ms` above 0 waits in the kernel.
 */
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

// The system's refusal of `what`: "send: Broken pipe".
Status ErrnoStatus(const char* what, int error_number) {
  return Status::Error(what, std::error_code(error_number, std::generic_category()));
}

// The address bytes are already in network order, first byte first, so they are copied as they
// are; only the port is swapped. Port 7000 (0x1B58) is stored as the bytes 1B 58 on any machine.
sockaddr_in MakeAddress(const IPv4Bytes& bytes, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, bytes.data(), bytes.size());
  return address;
}

// The status of a send, receive or accept that failed with `error_number`: ok when it would
// have had to wait.
Status Failed(const char* what, int error_number) {
  // Ok here does not mean that anything was done: the caller's count or handle keeps the value it
  // had before the call. POSIX lets the two numbers differ, so both are tested.
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) return Status();
  // ECONNABORTED is what accept gives for a client that left the queue early; the listener itself
  // goes on working.
  const bool gone = error_number == ECONNRESET || error_number == EPIPE ||
                    error_number == ENOTCONN || error_number == ECONNABORTED;
  if (gone) return Status::Closed(ErrnoStatus(what, error_number).Message());
  return ErrnoStatus(what, error_number);
}

}  // namespace

Status OpenSocket(SocketHandle* handle) {
  // Both flags are part of the creation, so no other thread can fork and exec between the two
  // steps and leak the descriptor to a child.
  int opened = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (opened < 0) return ErrnoStatus("socket", errno);
  *handle = opened;
  return Status();
}

void CloseSocket(SocketHandle handle) { ::close(Fd(handle)); }

// The descriptor stays allocated, so a thread still waiting on it wakes on the same socket and not
// on a new one that was given the same number.
void ShutdownSocket(SocketHandle handle) { ::shutdown(Fd(handle), SHUT_RDWR); }

// A peek gives 1 while a byte is unread, 0 at the end of the stream and -1 when nothing has come
// yet. An error such as a reset also gives -1 and so counts as not ended.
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

// A deadline that has passed still gets one look at the socket, as poll with 0 ms returns at once:
// a socket that is ready then is ok, not timed out.
Status WaitFor(SocketHandle handle, Want want, Deadline deadline) {
  const short events = want == Want::kRead ? POLLIN : POLLOUT;
  for (;;) {
    pollfd entry{Fd(handle), events, 0};
    int ready = poll(&entry, 1, RemainingMs(deadline));
    // An error or a hang-up also makes poll return above 0, whatever was asked for. It is reported
    // as ready, and the call that follows finds the reason.
    if (ready > 0) return Status();
    if (ready == 0) {
      // The clock decides, not poll: a wait that ended slightly early goes round again with the
      // time that is left.
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::Timeout("no answer before the deadline");
      }
      continue;
    }
    // A signal only restarts the loop, and since the remaining time is computed anew, repeated
    // signals do not move the deadline.
    if (errno != EINTR) return ErrnoStatus("poll", errno);
  }
}

Status StartConnect(SocketHandle handle, const IPv4Bytes& address, uint16_t port, bool* under_way) {
  sockaddr_in target = MakeAddress(address, port);
  *under_way = false;
  if (::connect(Fd(handle), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    return Status();
  }
  // A non-blocking connect normally ends here with EINPROGRESS while the handshake goes on.
  if (errno != EINPROGRESS) return ErrnoStatus("connect", errno);
  *under_way = true;
  return Status();
}

Status FinishConnect(SocketHandle handle) {
  int failure = 0;
  socklen_t size = sizeof failure;
  // A socket turns writable when its connect fails as well, so only SO_ERROR tells the outcome.
  // Reading it also clears it: a second call would find 0 and report success.
  if (getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  if (failure == 0) return Status();
  return ErrnoStatus("connect", failure);
}

// The socket is blocking once SetWaitingReceive made it so: the calls that must not wait say
// MSG_DONTWAIT.
Status SendOnce(SocketHandle handle, std::string_view data, size_t* sent) {
  *sent = 0;
  for (;;) {
    // MSG_NOSIGNAL turns a send to a peer that is gone into EPIPE; without it the SIGPIPE signal
    // would by default end the process.
    ssize_t count = ::send(Fd(handle), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      *sent = static_cast<size_t>(count);
      return Status();
    }
    if (errno != EINTR) return Failed("send", errno);
  }
}

Status ReceiveOnce(SocketHandle handle, char* buffer, size_t size, int64_t wait_ms,
                   size_t* received) {
  *received = 0;
  for (;;) {
    // With flags 0 the wait is bounded by the SO_RCVTIMEO that SetWaitingReceive set, not by the
    // value of `wait_ms`. When it runs out, recv fails with EAGAIN, which Failed turns into ok
    // with `*received` at 0.
    ssize_t count = ::recv(Fd(handle), buffer, size, wait_ms > 0 ? 0 : MSG_DONTWAIT);
    if (count > 0) {
      *received = static_cast<size_t>(count);
      return Status();
    }
    // `size` must be at least 1: a receive of 0 bytes also gives 0 and would look like the end of
    // the stream.
    if (count == 0) return Status::Closed("the peer closed the connection");
    if (errno != EINTR) return Failed("recv", errno);
  }
}

// Asked for 65536 and granted in full, a buffer reads back as 131072 and counts as 65536. If the
// other one is capped and reads back as 100000, the result is 50000. It is never more than
// `bytes`, and 0 when a size cannot be read.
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

Status SetWaitingReceive(SocketHandle handle, int64_t milliseconds) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  // 1500 ms becomes 1 s and 500 * 1000 = 500000 us; tv_usec must stay below a million.
  timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  const int flags = fcntl(Fd(handle), F_GETFL, 0);
  // The receive timeout has no effect on a non-blocking socket, so O_NONBLOCK is cleared along
  // with setting it.
  if (setsockopt(Fd(handle), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 || flags < 0 ||
      fcntl(Fd(handle), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return ErrnoStatus("setsockopt", errno);
  }
  return Status();
}

Status Bind(SocketHandle handle, const IPv4Bytes& address, uint16_t port) {
  // A port whose last listener has just gone can be taken again at once; a port another socket
  // listens on still cannot.
  int one = 1;
  setsockopt(Fd(handle), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in local = MakeAddress(address, port);
  if (::bind(Fd(handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
    return Status();
  }
  return ErrnoStatus("bind", errno);
}

Status StartListening(SocketHandle handle) {
  if (::listen(Fd(handle), SOMAXCONN) == 0) return Status();
  return ErrnoStatus("listen", errno);
}

Status LocalPort(SocketHandle handle, uint16_t* port) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(Fd(handle), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return ErrnoStatus("getsockname", errno);
  }
  *port = ntohs(local.sin_port);
  return Status();
}

Status AcceptOne(SocketHandle listener, SocketHandle* accepted, IPv4Bytes* peer,
                 uint16_t* peer_port) {
  for (;;) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // Linux does not pass the listener's flags on to the accepted socket, so both are asked for
    // again.
    int handle = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&address), &size,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle >= 0) {
      *accepted = handle;
      std::memcpy(peer->data(), &address.sin_addr, peer->size());
      *peer_port = ntohs(address.sin_port);
      return Status();
    }
    if (errno != EINTR) return Failed("accept", errno);
  }
}

Status LookUpIPv4(const std::string& host, IPv4Bytes* bytes) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failure = getaddrinfo(host.c_str(), nullptr, &hints, &found); failure != 0) {
    return Status::Error(gai_strerror(failure));
  }
  // The AF_INET hint makes every entry a sockaddr_in, which the cast relies on, and a successful
  // lookup has at least one. The bytes are copied out before the list is freed.
  std::memcpy(bytes->data(), &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
              bytes->size());
  freeaddrinfo(found);
  return Status();
}

}  // namespace velk
