/*
 * Cuts length-prefixed frames out of a byte stream, in two ways. ReadFrame asks the socket for
 * exactly one header and then exactly one body, and keeps nothing between calls. FrameReader
 * receives whatever is there into one buffer and cuts frames from start_ up to end_. Next hands
 * out views into that buffer; MakeRoom, which runs before a receive, may move or reallocate it,
 * and that ends those views.
 */
#include "scalelink/frame_io.h"

#include <algorithm>

#include "scalelink/protocol.h"

namespace velk::protocol {
namespace {

// Room for a few hundred PLU answers that arrive together; a larger frame grows the buffer.
constexpr size_t kReceiveBufferBytes = 64 * 1024;

// The end of the stream after `have` of the `whole` bytes of a frame's header or body.
Status EndedInside(const char* what, size_t have, size_t whole) {
  return Status::Closed(std::string("connection ended inside ") + what + " (" +
                        std::to_string(have) + " of " + std::to_string(whole) + " bytes)");
}

}  // namespace

Status ReadFrame(StreamSocket& socket, Deadline deadline, std::string* body) {
  std::string header;
  Status status = socket.ReceiveExactly(kFrameHeaderBytes, deadline, &header);
  if (status.closed()) {
    // No header byte at all is a hang-up between frames; one to three bytes mean the stream broke
    // off inside a header.
    if (header.empty()) return Status::Closed("");
    return EndedInside("a frame header", header.size(), kFrameHeaderBytes);
  }
  if (!status.ok()) return status;
  uint32_t length = 0;
  if (status = DecodeFrameLength(header, &length); !status.ok()) return status;
  // Emptied first, so that after an early end its size counts this frame's bytes alone.
  body->clear();
  status = socket.ReceiveExactly(length, deadline, body);
  if (status.closed()) return EndedInside("a frame", body->size(), length);
  return status;
}

Status WriteFrame(StreamSocket& socket, const std::string& frame, Deadline deadline) {
  return socket.SendAll(frame, deadline);
}

// Grows in two steps: 4 until the header is there, then header and body. A header of 0, 0, 0, 5
// gives 4 + 5 = 9.
size_t FrameReader::Needed() const {
  const size_t available = end_ - start_;
  if (available < kFrameHeaderBytes) return kFrameHeaderBytes;
  uint32_t length = 0;
  if (!DecodeFrameLength(std::string_view(buffer_).substr(start_, kFrameHeaderBytes), &length)
           .ok()) {
    return kFrameHeaderBytes;  // malformed: Next says so without receiving
  }
  return kFrameHeaderBytes + length;
}

bool FrameReader::HasFrame() const { return end_ - start_ >= Needed(); }

void FrameReader::MakeRoom() {
  if (start_ == end_) start_ = end_ = 0;
  const size_t needed = Needed();
  // Measured from start_, since the bytes already there count too. With start_ at 65530 of 65536
  // only 6 bytes are left, so a frame that needs 9 moves to the front.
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
    received_at_ = env_.Now();
    // Tested before end_ moves: an empty buffer means that these bytes begin a frame.
    if (start_ == end_) began_ = received_at_;
  }
  end_ += received;
  return status;
}

void FrameReader::Poll(StreamSocket& socket) {
  if (HasFrame()) return;
  MakeRoom();
  if (buffer_.size() == end_) return;
  // The deadline is already reached, so the receive does not wait.
  ReceiveInto(socket, env_.Now());
}

Status FrameReader::Next(StreamSocket& socket, Deadline deadline, std::string_view* body) {
  for (;;) {
    const size_t available = end_ - start_;
    if (available >= kFrameHeaderBytes) {
      uint32_t length = 0;
      if (Status decoded = DecodeFrameLength(
              std::string_view(buffer_).substr(start_, kFrameHeaderBytes), &length);
          !decoded.ok()) {
        return decoded;
      }
      if (available >= kFrameHeaderBytes + length) {
        *body = std::string_view(buffer_).substr(start_ + kFrameHeaderBytes, length);
        start_ += kFrameHeaderBytes + length;
        // The next frame's first bytes came with the last receive.
        if (start_ < end_) began_ = received_at_;
        return Status();
      }
    }
    // Reached only without a whole frame, so what MakeRoom moves is an unfinished one, and end_
    // stays below the buffer's size.
    MakeRoom();
    Status status = ReceiveInto(socket, deadline);
    if (status.closed()) {
      const size_t have = end_ - start_;
      if (have == 0) return Status::Closed("");
      if (have < kFrameHeaderBytes) return EndedInside("a frame header", have, kFrameHeaderBytes);
      return EndedInside("a frame", have - kFrameHeaderBytes, Needed() - kFrameHeaderBytes);
    }
    if (!status.ok()) return status;
  }
}

}  // namespace velk::protocol
