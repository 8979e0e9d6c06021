#include "scalelink/window_sizer.h"

#include <algorithm>

namespace velk {
namespace {

using std::chrono::milliseconds;

// Within this of the shortest round trip the answers keep up; past the second bound the scale
// falls behind. The fixed parts leave room for the jitter of a loaded machine and of one commit.
bool KeepsUp(WindowSizer::Duration latency, WindowSizer::Duration shortest) {
  return latency <= 2 * shortest + milliseconds(1);
}
bool FallsBehind(WindowSizer::Duration latency, WindowSizer::Duration shortest) {
  return latency > 2 * shortest + milliseconds(4);
}

}  // namespace

void WindowSizer::Reset(int32_t fixed, size_t byte_bound) {
  *this = WindowSizer();
  fixed_ = fixed;
  byte_bound_ = byte_bound;
}

void WindowSizer::Greeted(Duration round_trip) { shortest_ = std::min(shortest_, round_trip); }

void WindowSizer::Sent(size_t bytes, bool read) {
  ++traffic_[read].requests;
  traffic_[read].request_bytes += bytes;
}

size_t WindowSizer::OperationBytes() const {
  uint64_t requests = 0;
  uint64_t bytes = 0;
  for (bool read : {false, true}) {
    const Traffic& kind = traffic_[read];
    if (kind.requests == 0) continue;
    // A read's request is small and its answer as large as the write of its record: a window
    // sized by the reads' requests alone would send many times the bytes it may.
    const uint64_t answer = kind.answers > 0 ? kind.answer_bytes / kind.answers
                            : read           ? kFirstOperationBytes
                                             : kFirstWriteAnswerBytes;
    requests += kind.requests;
    bytes += kind.request_bytes + kind.requests * answer;
  }
  if (requests == 0) return kFirstOperationBytes;
  return static_cast<size_t>(std::max<uint64_t>(1, bytes / requests));
}

int32_t WindowSizer::ByteWindow() const {
  const size_t count = byte_bound_ / OperationBytes();
  return static_cast<int32_t>(std::clamp<size_t>(count, kMin, kMax));
}

int32_t WindowSizer::window() const {
  if (fixed_ > 0) return fixed_;
  return std::max(kMin, std::min(paced_, ByteWindow()));
}

void WindowSizer::Answered(Duration latency, size_t in_flight, size_t bytes, bool read) {
  ++traffic_[read].answers;
  traffic_[read].answer_bytes += bytes;
  if (fixed_ > 0) return;
  shortest_ = std::min(shortest_, latency);
  ++since_shrink_;
  const int32_t now = window();
  if (FallsBehind(latency, shortest_)) {
    if (since_shrink_ >= now) {
      paced_ = std::max(kMin, now * 3 / 4);
      since_shrink_ = 0;
    }
    return;
  }
  // Only a window in use says that a larger one would have had more under way; a section that
  // keeps half of it for reads ahead uses it all at half. One more per answer: twice the window
  // a round trip, until the byte bound is the only one again.
  if (paced_ < kMax && KeepsUp(latency, shortest_) && 2 * in_flight >= static_cast<size_t>(now)) {
    paced_ = now + 1 >= ByteWindow() ? kMax : now + 1;
  }
}

}  // namespace velk
