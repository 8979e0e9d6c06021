#include "scalelink/frame_io.h"

#include <algorithm>

#include "scalelink/protocol.h"

namespace velk::protocol {
namespace {

// Room for a few hundred PLU answers that arrive together; a larger frame grows the buffer.
constexpr size_t kReceiveBufferBytes = 64 * 1024;

FrameStatus FromIo(const Status& status, std::string* error) {
  if (status.ok()) return FrameStatus::kOk;
  *error = status.Message();
  if (status.timed_out()) return FrameStatus::kTimeout;
  if (status.closed()) return FrameStatus::kClosed;
  return FrameStatus::kError;
}

}  // namespace

FrameStatus ReadFrame(StreamSocket& socket, Deadline deadline, std::string* body,
                      std::string* error) {
  std::string header;
  FrameStatus status = FromIo(socket.ReceiveExactly(kFrameHeaderBytes, deadline, &header), error);
  if (status != FrameStatus::kOk) {
    if (status == FrameStatus::kClosed) {
      if (header.empty()) {
        error->clear();
      } else {
        *error = "connection ended inside a frame header (" + std::to_string(header.size()) +
                 " of " + std::to_string(kFrameHeaderBytes) + " bytes)";
      }
    }
    return status;
  }
  uint32_t length = 0;
  if (!DecodeFrameLength(header, &length, error)) return FrameStatus::kMalformed;
  body->clear();
  status = FromIo(socket.ReceiveExactly(length, deadline, body), error);
  if (status == FrameStatus::kClosed) {
    *error = "connection ended inside a frame (" + std::to_string(body->size()) + " of " +
             std::to_string(length) + " bytes)";
  }
  return status;
}

FrameStatus WriteFrame(StreamSocket& socket, const std::string& frame, Deadline deadline,
                       std::string* error) {
  return FromIo(socket.SendAll(frame, deadline), error);
}

size_t FrameReader::Needed() const {
  const size_t available = end_ - start_;
  if (available < kFrameHeaderBytes) return kFrameHeaderBytes;
  uint32_t length = 0;
  std::string ignored;
  if (!DecodeFrameLength(std::string_view(buffer_).substr(start_, kFrameHeaderBytes), &length,
                         &ignored)) {
    return kFrameHeaderBytes;  // malformed: Next says so without receiving
  }
  return kFrameHeaderBytes + length;
}

bool FrameReader::HasFrame() const { return end_ - start_ >= Needed(); }

void FrameReader::MakeRoom() {
  if (start_ == end_) start_ = end_ = 0;
  const size_t needed = Needed();
  if (buffer_.size() - start_ < needed) {
    // Moves the frame begun to the front; the buffer grows only for a frame over its size.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= start_;
    start_ = 0;
    if (buffer_.size() < needed) buffer_.resize(std::max(needed, kReceiveBufferBytes));
  }
}

Status FrameReader::ReceiveInto(StreamSocket& socket, Deadline deadline) {
  size_t received = 0;
  Status status =
      socket.ReceiveSome(buffer_.data() + end_, buffer_.size() - end_, deadline, &received);
  if (received > 0) {
    received_at_ = std::chrono::steady_clock::now();
    if (start_ == end_) began_ = received_at_;
  }
  end_ += received;
  return status;
}

void FrameReader::Poll(StreamSocket& socket) {
  if (HasFrame()) return;
  MakeRoom();
  if (buffer_.size() == end_) return;
  ReceiveInto(socket, std::chrono::steady_clock::now());
}

FrameStatus FrameReader::Next(StreamSocket& socket, Deadline deadline, std::string_view* body,
                              std::string* error) {
  for (;;) {
    const size_t available = end_ - start_;
    if (available >= kFrameHeaderBytes) {
      uint32_t length = 0;
      if (!DecodeFrameLength(std::string_view(buffer_).substr(start_, kFrameHeaderBytes), &length,
                             error)) {
        return FrameStatus::kMalformed;
      }
      if (available >= kFrameHeaderBytes + length) {
        *body = std::string_view(buffer_).substr(start_ + kFrameHeaderBytes, length);
        start_ += kFrameHeaderBytes + length;
        // The next frame's first bytes came with the last receive.
        if (start_ < end_) began_ = received_at_;
        return FrameStatus::kOk;
      }
    }
    MakeRoom();
    FrameStatus status = FromIo(ReceiveInto(socket, deadline), error);
    if (status == FrameStatus::kClosed) {
      const size_t have = end_ - start_;
      if (have == 0) {
        error->clear();
      } else if (have < kFrameHeaderBytes) {
        *error = "connection ended inside a frame header (" + std::to_string(have) + " of " +
                 std::to_string(kFrameHeaderBytes) + " bytes)";
      } else {
        *error = "connection ended inside a frame (" + std::to_string(have - kFrameHeaderBytes) +
                 " of " + std::to_string(Needed() - kFrameHeaderBytes) + " bytes)";
      }
    }
    if (status != FrameStatus::kOk) return status;
  }
}

}  // namespace velk::protocol
