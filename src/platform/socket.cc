#include "platform/socket.h"

#include <algorithm>
#include <utility>

#include "platform/socket_internal.h"

namespace velk {
namespace {

Status ParseAddress(const std::string& ipv4, IPv4Bytes* bytes) {
  if (ParseDottedIPv4(ipv4, bytes)) return Status();
  return Status::Error("not a dotted IPv4 address: \"" + ipv4 + "\"");
}

Status ConnectionClosed() { return Status::Closed("the connection is closed"); }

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

// The cap of 1 << 30 keeps a far deadline inside an int, so a capped wait can end early and the
// caller has to look at the clock again. With 2.5 ms left the result is 3.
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

Status TcpSocket::Connect(const std::string& ipv4, uint16_t port, Deadline deadline) {
  Close();
  IPv4Bytes address;
  if (Status parsed = ParseAddress(ipv4, &address); !parsed.ok()) return parsed;
  SocketHandle handle = kNoSocket;
  if (Status opened = OpenSocket(&handle); !opened.ok()) return opened;
  TcpSocket pending(handle, DottedPeer(address, port));
  bool under_way = false;
  if (Status started = StartConnect(handle, address, port, &under_way); !started.ok()) {
    return started;
  }
  if (under_way) {
    Status waited = WaitFor(handle, Want::kConnect, deadline);
    if (waited.timed_out()) return Status::Timeout("no connection before the deadline");
    if (!waited.ok()) return waited;
    if (Status finished = FinishConnect(handle); !finished.ok()) return finished;
  }
  velk::SetNoDelay(handle, true);
  *this = std::move(pending);
  return Status();
}

Status TcpSocket::SendAll(std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    if (!is_open()) return ConnectionClosed();
    size_t sent = 0;
    if (Status once = SendOnce(handle_, data, &sent); !once.ok()) return once;
    data.remove_prefix(sent);
    if (sent == 0) {
      if (Status waited = WaitFor(handle_, Want::kWrite, deadline); !waited.ok()) return waited;
    }
  }
  return Status();
}

Status TcpSocket::ReceiveExactly(size_t count, Deadline deadline, std::string* out) {
  size_t start = out->size();
  out->resize(start + count);
  size_t received = 0;
  Status status;
  while (received < count && status.ok()) {
    if (!is_open()) {
      status = ConnectionClosed();
      break;
    }
    size_t got = 0;
    status = ReceiveOnce(handle_, out->data() + start + received, count - received, 0, &got);
    received += got;
    if (status.ok() && got == 0) {
      BeforeWait();
      status = WaitFor(handle_, Want::kRead, deadline);
    }
  }
  out->resize(start + received);
  return status;
}

Status TcpSocket::SetReceiveTimeout(int64_t milliseconds) {
  if (!is_open()) return ConnectionClosed();
  if (Status set = SetWaitingReceive(handle_, milliseconds); !set.ok()) return set;
  receive_timeout_ms_ = milliseconds;
  return Status();
}

Status TcpSocket::ReceiveSome(char* buffer, size_t capacity, Deadline deadline, size_t* received) {
  *received = 0;
  for (;;) {
    if (!is_open()) return ConnectionClosed();
    const auto left = deadline - std::chrono::steady_clock::now();
    const bool waits =
        receive_timeout_ms_ > 0 && left + std::chrono::milliseconds(kReceiveSlackMs) >=
                                       std::chrono::milliseconds(receive_timeout_ms_);
    if (waits) BeforeWait();
    Status once = ReceiveOnce(handle_, buffer, capacity, waits ? receive_timeout_ms_ : 0, received);
    if (!once.ok() || *received > 0) return once;
    // A waiting receive that timed out leaves no time to wait for; the next pass finds that.
    if (waits) continue;
    if (std::chrono::steady_clock::now() < deadline) BeforeWait();
    if (Status waited = WaitFor(handle_, Want::kRead, deadline); !waited.ok()) return waited;
  }
}

Status TcpSocket::WaitReadable(Deadline deadline) {
  if (!is_open()) return ConnectionClosed();
  BeforeWait();
  return WaitFor(handle_, Want::kRead, deadline);
}

TcpListener::~TcpListener() { Close(); }

void TcpListener::Close() {
  if (handle_ != kNoSocket) CloseSocket(handle_);
  handle_ = kNoSocket;
}

Status TcpListener::Listen(const std::string& ipv4, uint16_t port) {
  Close();
  IPv4Bytes address;
  if (Status parsed = ParseAddress(ipv4, &address); !parsed.ok()) return parsed;
  SocketHandle handle = kNoSocket;
  if (Status opened = OpenSocket(&handle); !opened.ok()) return opened;
  Status status = Bind(handle, address, port);
  if (status.ok()) status = StartListening(handle);
  if (status.ok()) status = LocalPort(handle, &port_);
  if (!status.ok()) {
    CloseSocket(handle);
    return Status::Error(status.Message() + " (" + ipv4 + ":" + std::to_string(port) + ")");
  }
  handle_ = handle;
  return Status();
}

Status TcpListener::Accept(Deadline deadline, TcpSocket* socket) {
  for (;;) {
    SocketHandle accepted = kNoSocket;
    IPv4Bytes peer{};
    uint16_t peer_port = 0;
    Status once = AcceptOne(handle_, &accepted, &peer, &peer_port);
    // A client that gave up before it was accepted: wait for the next.
    if (once.closed()) continue;
    if (!once.ok()) return once;
    if (accepted != kNoSocket) {
      velk::SetNoDelay(accepted, true);
      *socket = TcpSocket(accepted, DottedPeer(peer, peer_port));
      return Status();
    }
    if (Status waited = WaitFor(handle_, Want::kRead, deadline); !waited.ok()) return waited;
  }
}

}  // namespace velk
