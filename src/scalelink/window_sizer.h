// How many operations the link's pipeline keeps in flight. A number that VELKSM_WINDOW fixes
// stays as it is. Unset, the window starts small and follows the answers, as the round trip and
// the scale's own pace allow: it grows by one for each answer that came back within about the
// shortest round trip seen while at least half the window was in use (the link and the scale
// keep up, so more in flight gets more done), and shrinks by a quarter, at most once a window of
// answers, when an answer took much longer than that (the scale falls behind, and more requests
// would only wait in its queue, nearer to the timeout).
#ifndef VELKCONS_SCALELINK_WINDOW_SIZER_H_
#define VELKCONS_SCALELINK_WINDOW_SIZER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velk {

class WindowSizer {
 public:
  using Duration = std::chrono::steady_clock::duration;

  static constexpr int32_t kMax = 1024;
  static constexpr int32_t kStart = 8;
  static constexpr int32_t kMin = 2;

  // A window of `fixed` operations, or sized by the answers when 0; starts afresh.
  void Reset(int32_t fixed);
  int32_t window() const { return fixed_ > 0 ? fixed_ : window_; }
  // The number fixed, or 0 when the window sizes itself.
  int32_t fixed() const { return fixed_; }
  // An answer came `latency` after its request went out, with `in_flight` operations (itself
  // included) sent and not yet answered or collected.
  void Answered(Duration latency, size_t in_flight);

 private:
  int32_t fixed_ = 0;
  int32_t window_ = kStart;
  Duration shortest_ = Duration::max();
  int32_t since_shrink_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_WINDOW_SIZER_H_
