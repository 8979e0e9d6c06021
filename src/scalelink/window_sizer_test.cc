#include "scalelink/window_sizer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velk {
namespace {

using std::chrono::milliseconds;

constexpr size_t kBound = 1 << 20;

// A sizer whose writes take 100 bytes each way, one answered: 5,242 of them fill the bound.
WindowSizer Sized(size_t bound = kBound) {
  WindowSizer sizer;
  sizer.Reset(0, bound);
  sizer.Greeted(milliseconds(10));
  for (int i = 0; i < 10; ++i) sizer.Sent(100, false);
  sizer.Answered(milliseconds(10), 1, 100, false);
  return sizer;
}

// Answers `count` requests, each `latency` after it went out, with the window in use.
void Answers(WindowSizer& sizer, int count, milliseconds latency) {
  for (int i = 0; i < count; ++i) {
    sizer.Answered(latency, static_cast<size_t>(sizer.window()), 100, false);
  }
}

TEST(WindowSizer, TheBytesInFlightBoundTheWindowFromTheFirstRequestsOn) {
  WindowSizer sizer;
  sizer.Reset(0, kBound);
  EXPECT_EQ(sizer.window(), kBound / WindowSizer::kFirstOperationBytes);
  // The requests show their size before any answer: a write's answer is its result, a read's
  // is taken to be large, as a record is, so that reads ahead cannot send more than fits.
  for (int i = 0; i < 10; ++i) sizer.Sent(100, false);
  EXPECT_EQ(sizer.window(), kBound / (100 + WindowSizer::kFirstWriteAnswerBytes));
  for (int i = 0; i < 10; ++i) sizer.Sent(20, true);
  EXPECT_EQ(sizer.window(), kBound / ((1000 + 10 * WindowSizer::kFirstWriteAnswerBytes + 200 +
                                       10 * WindowSizer::kFirstOperationBytes) /
                                      20));
  // Then each kind's answers as they come: large reads, small writes.
  sizer.Answered(milliseconds(10), 1, 2000, true);
  sizer.Answered(milliseconds(10), 1, 28, false);
  EXPECT_EQ(sizer.window(), kBound / ((1000 + 10 * 28 + 200 + 10 * 2000) / 20));
  // Bounded by the count at both ends, whatever the bytes.
  EXPECT_EQ(Sized(size_t{1} << 30).window(), WindowSizer::kMax);
  EXPECT_EQ(Sized(100).window(), WindowSizer::kMin);
  EXPECT_EQ(sizer.round_trip(), milliseconds(10));
}

TEST(WindowSizer, ShrinksWhenTheScaleFallsBehindAndGrowsBackToTheByteBound) {
  WindowSizer sizer = Sized();
  const int32_t full = sizer.window();
  ASSERT_EQ(full, 5242);
  // Within the handshake's round trip (10 ms) the bound alone counts.
  Answers(sizer, 100, milliseconds(20));
  EXPECT_EQ(sizer.window(), full);
  // Answers that queue at the scale: a quarter off, at most once a window of answers (Sized
  // gave one).
  Answers(sizer, full - 102, milliseconds(40));
  EXPECT_EQ(sizer.window(), full);
  Answers(sizer, 1, milliseconds(40));
  EXPECT_EQ(sizer.window(), full * 3 / 4);
  Answers(sizer, 100000, milliseconds(40));
  EXPECT_EQ(sizer.window(), WindowSizer::kMin);
  // Between the two bounds it holds still; on time again, one more per answer in use.
  Answers(sizer, 100, milliseconds(23));
  EXPECT_EQ(sizer.window(), WindowSizer::kMin);
  for (int i = 0; i < 10; ++i) sizer.Answered(milliseconds(10), 0, 100, false);
  EXPECT_EQ(sizer.window(), WindowSizer::kMin) << "a window not in use stays";
  Answers(sizer, 100, milliseconds(10));
  EXPECT_EQ(sizer.window(), WindowSizer::kMin + 100);
  Answers(sizer, 10000, milliseconds(10));
  EXPECT_EQ(sizer.window(), full);
}

TEST(WindowSizer, AFixedNumberStaysAndEveryResetStartsAfresh) {
  WindowSizer sizer;
  sizer.Reset(64, kBound);
  Answers(sizer, 500, milliseconds(1));
  Answers(sizer, 500, milliseconds(100));
  EXPECT_EQ(sizer.window(), 64);
  EXPECT_EQ(sizer.fixed(), 64);
  sizer = Sized();
  Answers(sizer, 10000, milliseconds(50));
  sizer.Reset(0, kBound);
  EXPECT_EQ(sizer.window(), kBound / WindowSizer::kFirstOperationBytes);
  EXPECT_EQ(sizer.fixed(), 0);
  EXPECT_EQ(sizer.round_trip(), WindowSizer::Duration());
}

}  // namespace
}  // namespace velk
