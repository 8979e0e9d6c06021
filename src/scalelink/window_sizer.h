// How many operations the link's pipeline keeps in flight. A number that VELKSM_WINDOW fixes
// stays as it is. Unset, the window is bounded by bytes, not by a count: the requests in flight
// and the answers they will bring stay within the connection's buffers, so that neither end
// ever waits for the other to read, and the count is that bound over the bytes an operation has
// taken so far (its request and its answer). So a long link fills from its first round trips:
// the first requests show their size, the handshake the round trip, and until the first answers
// come a read's answer counts as a record's size (its request is small), a write's as its
// result.
//
// Within that bound the window follows the answers: it shrinks by a quarter, at most once a
// window of answers, when an answer took much longer than the shortest round trip seen (from
// the handshake's on: the scale falls behind, and more requests would only wait in its queue,
// nearer to the timeout), and grows back by one for each answer that came within about that
// round trip while at least half the window was in use.
#ifndef VELKCONS_SCALELINK_WINDOW_SIZER_H_
#define VELKCONS_SCALELINK_WINDOW_SIZER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velk {

class WindowSizer {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // The most operations in flight, whatever their size.
  static constexpr int32_t kMax = 65536;
  static constexpr int32_t kMin = 2;
  // The bytes in flight asked of the connection's buffers; the system may grant fewer.
  static constexpr size_t kBufferBytes = size_t{4} << 20;
  // Before any request has shown its size, an operation counts as this many bytes, and so does
  // a read's answer before the first one came; a write's answer, its result alone, as the
  // second.
  static constexpr size_t kFirstOperationBytes = 1024;
  static constexpr size_t kFirstWriteAnswerBytes = 64;

  // A window of `fixed` operations, or sized when 0 within `byte_bound` bytes in flight; starts
  // afresh.
  void Reset(int32_t fixed, size_t byte_bound);
  // The handshake took `round_trip`.
  void Greeted(Duration round_trip);
  // A request of `bytes` went out, a read's or a write's.
  void Sent(size_t bytes, bool read);
  // An answer of `bytes` came `latency` after its request went out, with `in_flight` operations
  // (itself included) sent and not yet answered or collected.
  void Answered(Duration latency, size_t in_flight, size_t bytes, bool read);

  int32_t window() const;
  // The number fixed, or 0 when the window sizes itself.
  int32_t fixed() const { return fixed_; }
  size_t byte_bound() const { return byte_bound_; }
  // The bytes of one operation, request and answer, on average so far: the answers of each kind
  // as they came, or their first guesses.
  size_t OperationBytes() const;
  // The shortest round trip seen since the handshake; zero before it.
  Duration round_trip() const { return shortest_ == Duration::max() ? Duration() : shortest_; }

 private:
  // The window that the byte bound allows.
  int32_t ByteWindow() const;

  int32_t fixed_ = 0;
  size_t byte_bound_ = kBufferBytes;
  // The window as the answers have it, below the byte bound's.
  int32_t paced_ = kMax;
  Duration shortest_ = Duration::max();
  int32_t since_shrink_ = 0;
  // What went out and came back so far, reads [1] and writes [0] apart.
  struct Traffic {
    uint64_t requests = 0;
    uint64_t request_bytes = 0;
    uint64_t answers = 0;
    uint64_t answer_bytes = 0;
  };
  Traffic traffic_[2];
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_WINDOW_SIZER_H_
