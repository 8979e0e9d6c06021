#include "platform/socket.h"

#include <algorithm>
#include <utility>

#include "platform/socket_internal.h"

namespace velk {
namespace {

bool ParseAddress(const std::string& ipv4, IPv4Bytes* bytes, std::string* error) {
  if (ParseDottedIPv4(ipv4, bytes)) return true;
  *error = "not a dotted IPv4 address: \"" + ipv4 + "\"";
  return false;
}

std::string DottedPeer(const IPv4Bytes& bytes, uint16_t port) {
  return DottedText(bytes) + ":" + std::to_string(port);
}

}  // namespace

bool ParseDottedIPv4(std::string_view text, IPv4Bytes* bytes) {
  size_t pos = 0;
  for (size_t part = 0; part < bytes->size(); ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    const size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    (*bytes)[part] = static_cast<uint8_t>(value);
  }
  return pos == text.size();
}

std::string DottedText(const IPv4Bytes& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += '.';
    text += std::to_string(byte);
  }
  return text;
}

int RemainingMs(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Round up, so that a deadline a fraction of a millisecond away is not missed by a busy loop.
  return static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
}

Deadline DeadlineAfter(int64_t milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoSocket)),
      receive_timeout_ms_(std::exchange(other.receive_timeout_ms_, 0)),
      acknowledge_at_once_(std::exchange(other.acknowledge_at_once_, false)),
      peer_(std::move(other.peer_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoSocket);
    receive_timeout_ms_ = std::exchange(other.receive_timeout_ms_, 0);
    acknowledge_at_once_ = std::exchange(other.acknowledge_at_once_, false);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

void TcpSocket::Close() {
  if (is_open()) CloseSocket(handle_);
  handle_ = kNoSocket;
  receive_timeout_ms_ = 0;
  acknowledge_at_once_ = false;
}

void TcpSocket::SetNoDelay(bool on) {
  if (is_open()) velk::SetNoDelay(handle_, on);
}

void TcpSocket::AcknowledgeAtOnce() {
  if (!is_open()) return;
  acknowledge_at_once_ = true;
  StartAcknowledgingAtOnce(handle_);
}

size_t TcpSocket::SetBufferBytes(size_t bytes) {
  return is_open() ? velk::SetBufferBytes(handle_, bytes) : 0;
}

void TcpSocket::BeforeWait() {
  if (acknowledge_at_once_) RenewAcknowledgingAtOnce(handle_);
}

void TcpSocket::Shutdown() {
  if (is_open()) ShutdownSocket(handle_);
}

bool TcpSocket::PeerEnded() const { return is_open() && StreamEnded(handle_); }

IoStatus TcpSocket::Connect(const std::string& ipv4, uint16_t port, Deadline deadline,
                            std::string* error) {
  Close();
  IPv4Bytes address;
  if (!ParseAddress(ipv4, &address, error)) return IoStatus::kError;
  SocketHandle handle = OpenSocket(error);
  if (handle == kNoSocket) return IoStatus::kError;
  TcpSocket pending(handle, DottedPeer(address, port));
  CallStatus started = StartConnect(handle, address, port, error);
  if (started == CallStatus::kWouldBlock) {
    IoStatus waited = WaitFor(handle, Want::kConnect, deadline, error);
    if (waited != IoStatus::kOk) {
      if (waited == IoStatus::kTimeout) *error = "no connection before the deadline";
      return waited;
    }
    if (!FinishConnect(handle, error)) return IoStatus::kError;
  } else if (started != CallStatus::kDone) {
    return IoStatus::kError;
  }
  velk::SetNoDelay(handle, true);
  *this = std::move(pending);
  return IoStatus::kOk;
}

IoStatus TcpSocket::SendAll(std::string_view data, Deadline deadline, std::string* error) {
  while (!data.empty()) {
    if (!is_open()) {
      *error = "the connection is closed";
      return IoStatus::kClosed;
    }
    size_t sent = 0;
    switch (SendOnce(handle_, data, &sent, error)) {
      case CallStatus::kDone:
        data.remove_prefix(sent);
        break;
      case CallStatus::kWouldBlock:
        if (IoStatus waited = WaitFor(handle_, Want::kWrite, deadline, error);
            waited != IoStatus::kOk) {
          return waited;
        }
        break;
      case CallStatus::kPeerGone:
        return IoStatus::kClosed;
      case CallStatus::kFailed:
        return IoStatus::kError;
    }
  }
  return IoStatus::kOk;
}

IoStatus TcpSocket::ReceiveExactly(size_t count, Deadline deadline, std::string* out,
                                   std::string* error) {
  size_t start = out->size();
  out->resize(start + count);
  size_t received = 0;
  IoStatus status = IoStatus::kOk;
  while (received < count && status == IoStatus::kOk) {
    if (!is_open()) {
      *error = "the connection is closed";
      status = IoStatus::kClosed;
      break;
    }
    size_t got = 0;
    switch (
        ReceiveOnce(handle_, out->data() + start + received, count - received, 0, &got, error)) {
      case CallStatus::kDone:
        if (got == 0) {
          *error = "the peer closed the connection";
          status = IoStatus::kClosed;
        }
        received += got;
        break;
      case CallStatus::kWouldBlock:
        BeforeWait();
        status = WaitFor(handle_, Want::kRead, deadline, error);
        break;
      case CallStatus::kPeerGone:
        status = IoStatus::kClosed;
        break;
      case CallStatus::kFailed:
        status = IoStatus::kError;
        break;
    }
  }
  out->resize(start + received);
  return status;
}

bool TcpSocket::SetReceiveTimeout(int64_t milliseconds, std::string* error) {
  if (!is_open()) {
    *error = "the connection is closed";
    return false;
  }
  if (!SetWaitingReceive(handle_, milliseconds, error)) return false;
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
    if (waits) BeforeWait();
    switch (
        ReceiveOnce(handle_, buffer, capacity, waits ? receive_timeout_ms_ : 0, received, error)) {
      case CallStatus::kDone:
        if (*received > 0) return IoStatus::kOk;
        *error = "the peer closed the connection";
        return IoStatus::kClosed;
      case CallStatus::kWouldBlock:
        // A waiting receive that timed out leaves no time to wait for; the next pass finds that.
        if (waits) break;
        if (std::chrono::steady_clock::now() < deadline) BeforeWait();
        if (IoStatus waited = WaitFor(handle_, Want::kRead, deadline, error);
            waited != IoStatus::kOk) {
          return waited;
        }
        break;
      case CallStatus::kPeerGone:
        return IoStatus::kClosed;
      case CallStatus::kFailed:
        return IoStatus::kError;
    }
  }
}

IoStatus TcpSocket::WaitReadable(Deadline deadline, std::string* error) {
  if (!is_open()) {
    *error = "the connection is closed";
    return IoStatus::kClosed;
  }
  BeforeWait();
  return WaitFor(handle_, Want::kRead, deadline, error);
}

TcpListener::~TcpListener() { Close(); }

void TcpListener::Close() {
  if (handle_ != kNoSocket) CloseSocket(handle_);
  handle_ = kNoSocket;
}

bool TcpListener::Listen(const std::string& ipv4, uint16_t port, std::string* error) {
  Close();
  IPv4Bytes address;
  if (!ParseAddress(ipv4, &address, error)) return false;
  SocketHandle handle = OpenSocket(error);
  if (handle == kNoSocket) return false;
  if (!Bind(handle, address, port, error) || !StartListening(handle, error) ||
      !LocalPort(handle, &port_, error)) {
    *error += " (" + ipv4 + ":" + std::to_string(port) + ")";
    CloseSocket(handle);
    return false;
  }
  handle_ = handle;
  return true;
}

IoStatus TcpListener::Accept(Deadline deadline, TcpSocket* socket, std::string* error) {
  for (;;) {
    SocketHandle accepted = kNoSocket;
    IPv4Bytes peer{};
    uint16_t peer_port = 0;
    switch (AcceptOne(handle_, &accepted, &peer, &peer_port, error)) {
      case CallStatus::kDone:
        velk::SetNoDelay(accepted, true);
        *socket = TcpSocket(accepted, DottedPeer(peer, peer_port));
        return IoStatus::kOk;
      case CallStatus::kPeerGone:
        // The client gave up before it was accepted: wait for the next.
        break;
      case CallStatus::kWouldBlock:
        if (IoStatus waited = WaitFor(handle_, Want::kRead, deadline, error);
            waited != IoStatus::kOk) {
          return waited;
        }
        break;
      case CallStatus::kFailed:
        return IoStatus::kError;
    }
  }
}

}  // namespace velk
