#include "scalelink/window_sizer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velk {
namespace {

using std::chrono::milliseconds;

// Answers `count` requests, each `latency` after it went out, with the window in use.
void Answers(WindowSizer& sizer, int count, milliseconds latency) {
  for (int i = 0; i < count; ++i) {
    sizer.Answered(latency, static_cast<size_t>(sizer.window()));
  }
}

TEST(WindowSizer, GrowsWhileTheAnswersKeepUpAndOnlyWhileTheWindowIsInUse) {
  WindowSizer sizer;
  sizer.Reset(0);
  EXPECT_EQ(sizer.window(), WindowSizer::kStart);
  // A window used less than half has room enough.
  for (int i = 0; i < 100; ++i) sizer.Answered(milliseconds(20), 3);
  EXPECT_EQ(sizer.window(), WindowSizer::kStart);
  // A round trip of 20 ms, answered on time: one more per answer, up to the bound.
  Answers(sizer, 100, milliseconds(20));
  EXPECT_EQ(sizer.window(), WindowSizer::kStart + 100);
  Answers(sizer, 2000, milliseconds(21));
  EXPECT_EQ(sizer.window(), WindowSizer::kMax);
}

TEST(WindowSizer, ShrinksWhenTheScaleFallsBehindOnceAWindowOfAnswers) {
  WindowSizer sizer;
  sizer.Reset(0);
  Answers(sizer, 92, milliseconds(10));
  ASSERT_EQ(sizer.window(), 100);
  // Answers that queue at the scale: a quarter off, at most once a window of answers.
  Answers(sizer, 7, milliseconds(40));
  EXPECT_EQ(sizer.window(), 100);
  Answers(sizer, 1, milliseconds(40));
  EXPECT_EQ(sizer.window(), 75);
  Answers(sizer, 74, milliseconds(40));
  EXPECT_EQ(sizer.window(), 75);
  Answers(sizer, 1, milliseconds(40));
  EXPECT_EQ(sizer.window(), 56);
  Answers(sizer, 2000, milliseconds(40));
  EXPECT_EQ(sizer.window(), WindowSizer::kMin);
  // Between the two bounds it holds still.
  Answers(sizer, 100, milliseconds(23));
  EXPECT_EQ(sizer.window(), WindowSizer::kMin);
}

TEST(WindowSizer, AFixedNumberStaysAndEveryResetStartsAfresh) {
  WindowSizer sizer;
  sizer.Reset(64);
  Answers(sizer, 500, milliseconds(1));
  Answers(sizer, 500, milliseconds(100));
  EXPECT_EQ(sizer.window(), 64);
  EXPECT_EQ(sizer.fixed(), 64);
  sizer.Reset(0);
  Answers(sizer, 10, milliseconds(5));
  sizer.Reset(0);
  EXPECT_EQ(sizer.window(), WindowSizer::kStart);
  EXPECT_EQ(sizer.fixed(), 0);
}

}  // namespace
}  // namespace velk
