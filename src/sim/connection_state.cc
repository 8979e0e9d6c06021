/*
 * Keeps a connection's activity, start time and taken-back flag in one atomic word, which two
 * threads change by compare-and-swap. Set replaces the word unless the flag is in it; TakeBack
 * adds the flag to exactly the word that Look returned. Whichever comes first wins, and the other
 * returns false.
 */
#include "sim/connection_state.h"

namespace velk::sim {
namespace {

constexpr uint64_t kActivityBits = 0x7;
constexpr uint64_t kTakenBackBit = 0x8;
constexpr int kSinceShift = 4;

}  // namespace

ConnectionState::ConnectionState()
    : word_(Pack(Activity::kAwaitingHandshake, false, Clock::now())) {}

uint64_t ConnectionState::Pack(Activity activity, bool taken_back, Clock::time_point since) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
  // Activity kAwaitingRequest (2) since 1000 ms, not taken back, gives 1000 * 16 + 2 = 16002.
  return static_cast<uint64_t>(ms) << kSinceShift | (taken_back ? kTakenBackBit : 0) |
         static_cast<uint64_t>(activity);
}

bool ConnectionState::Set(Activity activity, Clock::time_point since) {
  uint64_t word = word_.load();
  const uint64_t next = Pack(activity, false, since);
  // Only the accepting thread changes the word besides, and only to take it back.
  while ((word & kTakenBackBit) == 0) {
    // A failed exchange reloads word, so the loop tests the flag again before it retries.
    if (word_.compare_exchange_weak(word, next)) return true;
  }
  return false;
}

ConnectionState::Seen ConnectionState::Look() const {
  Seen seen;
  seen.word = word_.load();
  seen.activity = static_cast<Activity>(seen.word & kActivityBits);
  seen.taken_back = (seen.word & kTakenBackBit) != 0;
  seen.since = Clock::time_point(std::chrono::milliseconds(seen.word >> kSinceShift));
  return seen;
}

bool ConnectionState::TakeBack(const Seen& seen) {
  if (seen.taken_back || seen.activity == Activity::kServing) return false;
  uint64_t expected = seen.word;
  // The strong form, since there is no retry: a spurious failure would pass for a change.
  return word_.compare_exchange_strong(expected, seen.word | kTakenBackBit);
}

}  // namespace velk::sim
