// The parts of the TCP layer that do not depend on the system's socket calls.
#include "platform/socket.h"

#include <algorithm>
#include <utility>

#include "platform/socket_internal.h"

namespace velk {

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

std::string DottedPeer(const IPv4Bytes& bytes, uint16_t port) {
  return DottedText(bytes) + ":" + std::to_string(port);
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
    : handle_(std::exchange(other.handle_, kNoSocket)), peer_(std::move(other.peer_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoSocket);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

TcpListener::~TcpListener() { Close(); }

}  // namespace velk
