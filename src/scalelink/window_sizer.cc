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

void WindowSizer::Reset(int32_t fixed) {
  fixed_ = fixed;
  window_ = kStart;
  shortest_ = Duration::max();
  since_shrink_ = 0;
}

void WindowSizer::Answered(Duration latency, size_t in_flight) {
  if (fixed_ > 0) return;
  shortest_ = std::min(shortest_, latency);
  ++since_shrink_;
  if (FallsBehind(latency, shortest_)) {
    if (since_shrink_ >= window_) {
      window_ = std::max(kMin, window_ * 3 / 4);
      since_shrink_ = 0;
    }
    return;
  }
  // Only a window in use says that a larger one would have had more under way; a section that
  // keeps half of it for reads ahead uses it all at half.
  if (KeepsUp(latency, shortest_) && 2 * in_flight >= static_cast<size_t>(window_)) {
    window_ = std::min(kMax, window_ + 1);
  }
}

}  // namespace velk
