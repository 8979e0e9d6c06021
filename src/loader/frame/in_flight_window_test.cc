#include "loader/frame/in_flight_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scalelink/result_codes.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

// A window over the recording fake whose judge notes each write it gets as "line:number:result".
struct WindowFixture {
  explicit WindowFixture(int32_t window,
                         InFlightWindow::Reach reach = InFlightWindow::Reach::kPluWrites) {
    fake.scale().pipeline_window = window;
    in_flight.emplace(fake.link(), reach);
    in_flight->set_judge([this](const InFlightAnswer& answer) {
      judged.push_back(std::to_string(answer.entry.line) + ":" +
                       std::to_string(answer.entry.number) + ":" + std::to_string(answer.result));
      if (on_judged) on_judged(answer);
    });
  }
  bool Write(int64_t line, int32_t number) {
    return in_flight->Write({InFlightKind::kWritePlu, number, line});
  }

  RecordingFake fake;
  std::optional<InFlightWindow> in_flight;
  std::vector<std::string> judged;
  std::function<void(const InFlightAnswer&)> on_judged;
};

// At every window, and without a pipeline, the writes are judged in the order written, the
// refused one among them, and the scale holds what a call at a time leaves.
TEST(InFlightWindow, JudgesWritesInTheOrderWrittenAtAnyWindow) {
  for (int32_t window : {0, 2, 3, 64}) {
    SCOPED_TRACE(window);
    WindowFixture f(window);
    f.fake.scale().fault = [](std::string_view, int32_t n) -> std::optional<int32_t> {
      return n == 12 ? std::optional<int32_t>(-4) : std::nullopt;
    };
    EXPECT_EQ(f.in_flight->pipelined(), window >= 2);
    for (int32_t plu = 11; plu <= 15; ++plu) {
      EXPECT_TRUE(f.Write(plu - 10, plu));
      EXPECT_LE(f.in_flight->in_flight(), std::max<size_t>(1, window));
    }
    EXPECT_TRUE(f.in_flight->Drain());
    EXPECT_EQ(f.judged,
              (std::vector<std::string>{"1:11:0", "2:12:-4", "3:13:0", "4:14:0", "5:15:0"}));
    EXPECT_EQ(f.fake.CallsStartingWith("WritePLU").size(), 5u);
    EXPECT_EQ(f.fake.scale().plus.count(12), 0u);
    EXPECT_EQ(f.fake.scale().plus.size(), 4u);
  }
}

// A link that sizes its window may shrink it after a collect: the next write first collects
// until it fits (the fake refuses a send beyond its window).
TEST(InFlightWindow, AWindowThatShrinksIsFollowed) {
  WindowFixture f(4);
  for (int32_t plu = 1; plu <= 3; ++plu) ASSERT_TRUE(f.Write(plu, plu));
  EXPECT_TRUE(f.judged.empty());
  f.fake.scale().pipeline_window = 2;
  EXPECT_TRUE(f.Write(4, 4));
  EXPECT_EQ(f.judged, (std::vector<std::string>{"1:1:0", "2:2:0"}));
  EXPECT_EQ(f.in_flight->in_flight(), 2u);
  EXPECT_TRUE(f.in_flight->Drain());
  EXPECT_EQ(f.judged.size(), 4u);
  EXPECT_EQ(f.fake.scale().plus.size(), 4u);
}

// A write the link cannot send is judged after the writes in flight before it, which are named
// first; a judge that stops the section leaves the rest unjudged.
TEST(InFlightWindow, AFailedSendComesAfterTheWritesBeforeIt) {
  WindowFixture f(8);
  ASSERT_TRUE(f.Write(1, 1));
  ASSERT_TRUE(f.Write(2, 2));
  f.fake.scale().link_broken = true;
  EXPECT_TRUE(f.Write(3, 3));
  ASSERT_EQ(f.judged.size(), 3u);
  EXPECT_EQ(f.judged[0], "1:1:0");
  EXPECT_EQ(f.judged[1], "2:2:0");
  EXPECT_EQ(f.judged[2], "3:3:" + std::to_string(kResultConnectionLost));
  EXPECT_EQ(f.in_flight->in_flight(), 0u);

  WindowFixture stops(8);
  stops.on_judged = [&](const InFlightAnswer& answer) {
    if (answer.entry.number == 1) stops.in_flight->Stop();
  };
  ASSERT_TRUE(stops.Write(1, 1));
  ASSERT_TRUE(stops.Write(2, 2));
  stops.fake.scale().link_broken = true;
  EXPECT_FALSE(stops.Write(3, 3));
  EXPECT_EQ(stops.judged, std::vector<std::string>{"1:1:0"});
  EXPECT_FALSE(stops.in_flight->Drain());
  EXPECT_EQ(stops.in_flight->writes_in_flight(), 1u);
}

// Settling before a line judges the writes of earlier lines only, and a window that ends with
// writes in flight collects them without judging.
TEST(InFlightWindow, SettleBeforeALineJudgesOnlyEarlierLines) {
  WindowFixture f(8);
  ASSERT_TRUE(f.Write(3, 30));
  ASSERT_TRUE(f.Write(5, 50));
  ASSERT_TRUE(f.Write(7, 70));
  EXPECT_TRUE(f.in_flight->SettleBefore(6));
  EXPECT_EQ(f.judged, (std::vector<std::string>{"3:30:0", "5:50:0"}));
  EXPECT_TRUE(f.in_flight->SettleBefore(7));
  EXPECT_EQ(f.judged.size(), 2u);
  f.in_flight.reset();
  EXPECT_EQ(f.judged.size(), 2u);
  EXPECT_EQ(f.fake.scale().plus.size(), 3u);
}

// Reads and writes are collected each in their own order, and a read collected loads its
// record as the Read would; a write alone drains first.
TEST(InFlightWindow, ReadsComeBackInOrderBesideTheWrites) {
  WindowFixture f(8, InFlightWindow::Reach::kRecords);
  for (int32_t plu : {21, 22}) {
    f.fake.scale().plus[plu].unit_price = std::u16string(1, static_cast<char16_t>(u'0' + plu - 20));
  }
  int32_t result = 0;
  ASSERT_GE(f.in_flight->Send({InFlightKind::kReadPlu, 21, 1}, &result), 0);
  ASSERT_TRUE(f.Write(1, 5));
  ASSERT_GE(f.in_flight->Send({InFlightKind::kReadPlu, 22, 2}, &result), 0);
  EXPECT_EQ(f.in_flight->reads_in_flight(), 2u);
  for (int32_t plu : {21, 22}) {
    const InFlightAnswer read = f.in_flight->CollectRead();
    EXPECT_EQ(read.entry.number, plu);
    EXPECT_EQ(read.status, kSOk);
    std::u16string price;
    f.fake.link().get_UnitPrice(&price);
    EXPECT_EQ(price, f.fake.scale().plus[plu].unit_price);
  }
  EXPECT_TRUE(f.judged.empty());
  const std::optional<InFlightAnswer> alone =
      f.in_flight->WriteAlone({InFlightKind::kWritePlu, 6, 3});
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(f.judged, (std::vector<std::string>{"1:5:0", "3:6:0"}));
}

}  // namespace
}  // namespace velk
