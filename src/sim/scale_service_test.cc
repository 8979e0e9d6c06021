/*
 * Drives the scale service through Handle, with no socket or batch between, and compares its
 * answers with what the store then holds. Totals are seeded straight into the store, past the
 * service, so a test's own requests are the only ones that draw faults. Handle asks Respond first,
 * and goes on to the store only when neither the handshake nor a fault has answered. Googletest
 * builds the fixture anew for each test, so each has its own scale and sequence count.
 */
#include "sim/scale_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "sim/test_scale.h"

namespace velk::sim {
namespace {

using protocol::Answer;
using protocol::Op;
using protocol::Request;

class ScaleServiceTest : public ::testing::Test {
 protected:
  // Every answer, faulted or not, carries the number of its request.
  Answer Do(Op op, int32_t number) {
    Request request;
    request.op = op;
    // Steps of 1000 (1000, 2000, ...) keep the number apart from a default zero or a plain count
    // of calls.
    request.sequence = ++last_sequence_ * 1000;
    request.number = number;
    Answer answer = scale_.service().Handle(request);
    EXPECT_EQ(answer.sequence, request.sequence);
    return answer;
  }

  // A failed ASSERT here leaves only this helper: the calling test goes on with its totals
  // unseeded.
  void SeedTotals(std::initializer_list<int32_t> plus) {
    Memory memory;
    for (int32_t plu : plus) memory.totals[plu].date = u"21.12.2026";
    const Status merged = scale_.store().Merge(memory);
    ASSERT_TRUE(merged.ok()) << merged.Message();
  }

  TestScale scale_;
  uint32_t last_sequence_ = 0;
};

TEST_F(ScaleServiceTest, TotalsComeInPluOrderWithTheLastOneMarked) {
  SeedTotals({9, 3, 5});
  std::vector<std::pair<int32_t, int32_t>> seen;  // PLU, status of (4, 4)
  int32_t after = 0;
  // Three PLUs need four calls, the fourth answering kResultNoMoreTotals; the bound ends the loop
  // even if that answer never comes.
  for (int i = 0; i < 10; ++i) {
    Answer answer = Do(Op::kReadNextPluTotal, after);
    if (answer.result == kResultNoMoreTotals) break;
    ASSERT_TRUE(answer.delivered);
    EXPECT_EQ(answer.totals.plu, answer.result);
    EXPECT_EQ(answer.totals.status[0][0], 1);
    seen.emplace_back(answer.result, answer.totals.status[4][4]);
    after = answer.result;
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {5, 1}, {9, 0}}));
  // The number asked with is an exclusive lower bound, not a record: it need not exist, and no
  // table range is checked, so 4 finds 5 and -7 finds the first PLU.
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 4).result, 5);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, -7).result, 3);
  EXPECT_FALSE(Do(Op::kReadNextPluTotal, 9).delivered);
}

// 200 PLUs whose 25 values are 1024 code units each (75 KiB a PLU) asked for at once: each
// answer stays far inside a frame, holding at least one PLU, and every PLU is served in order.
TEST_F(ScaleServiceTest, ATotalsAnswerOfLongTextsStaysWithinItsBoundAndIsStillServed) {
  Memory memory;
  for (int32_t plu = 1; plu <= 200; ++plu) {
    // TotalsBytes counts each PLU as 16 + 25 * (8 + 3 * 1024) = 77016 bytes, over the 61440 of
    // kManyTotalsBytes, so each answer stops after one PLU although 200 are asked for.
    for (auto& row : memory.totals[plu].values) row.fill(std::u16string(1024, u'ж'));
  }
  std::string error;
  const Status merged = scale_.store().Merge(memory);
  ASSERT_TRUE(merged.ok()) << merged.Message();
  std::vector<int32_t> served;
  int32_t after = 0;
  // One PLU an answer makes 200 answers, and one more to say that none is left; 250 leaves room
  // for these yet ends a scale that repeats itself.
  for (int answers = 0; answers < 250 && after != kResultNoMoreTotals; ++answers) {
    Request request;
    request.op = Op::kReadPluTotals;
    request.sequence = static_cast<uint32_t>(answers + 1);
    request.number = after;
    request.count = 200;
    const Answer answer = scale_.service().Handle(request);
    std::string frame;
    ASSERT_TRUE(protocol::EncodeAnswer(answer, &frame).ok());
    ASSERT_LT(frame.size(), size_t{160} * 1024) << "60 KiB and one PLU more at the most";
    ASSERT_FALSE(answer.totals_list.empty());
    for (const protocol::TotalsAnswer& one : answer.totals_list) {
      // The closing entry delivers no record, but its next is kResultNoMoreTotals, which ends the
      // outer loop.
      if (one.delivered) served.push_back(one.totals.plu);
      after = one.next;
    }
  }
  ASSERT_EQ(served.size(), 200u);
  for (int32_t plu = 1; plu <= 200; ++plu) EXPECT_EQ(served[plu - 1], plu);
}

TEST_F(ScaleServiceTest, Command38ClearsTheTotalsAndEveryCommandIsLogged) {
  SeedTotals({3});
  EXPECT_EQ(Do(Op::kRunCommand, 12).result, kResultOk);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 0).result, 3) << "only 38 clears";
  EXPECT_EQ(Do(Op::kRunCommand, 38).result, kResultOk);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 0).result, kResultNoMoreTotals);
  Memory memory;
  const Status read = scale_.store().ReadAll(&memory);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(memory.commands, (std::vector<int32_t>{12, 38}));
}

TEST_F(ScaleServiceTest, FaultsAnswerWithoutDoingTheOperation) {
  ASSERT_TRUE(scale_.faults().Add("RunCommand:38=-1*1").ok());
  ASSERT_TRUE(scale_.faults().Add("ReadText:2=0").ok());
  // This fault replaces the statuses after the store was read, so the record is still delivered,
  // and even (4, 4), otherwise 0 for the last PLU, reads 7.
  ASSERT_TRUE(scale_.faults().Add("TotalStatus:3=7").ok());
  SeedTotals({3});
  EXPECT_EQ(Do(Op::kRunCommand, 38).result, -1);
  Answer totals = Do(Op::kReadNextPluTotal, 0);
  EXPECT_EQ(totals.result, 3) << "the refused command cleared nothing";
  EXPECT_EQ(totals.totals.status[4][4], 7);
  EXPECT_EQ(totals.totals.status[1][2], 7);
  Answer text = Do(Op::kReadText, 2);
  EXPECT_EQ(text.result, 0);
  EXPECT_FALSE(text.delivered) << "a faulted read delivers nothing";
  EXPECT_NE(scale_.log_text().find("fault: RunCommand 38 answered -1"), std::string::npos);
  Memory memory;
  const Status read = scale_.store().ReadAll(&memory);
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_TRUE(memory.commands.empty());
}

TEST_F(ScaleServiceTest, RecordNumbersOutsideTheTablesAreRefused) {
  struct Case {
    Op op;
    int32_t number;
    int32_t result;
  };
  // The cases share one store and run in order: label format 0 must be read before the last case
  // writes it. Texts and shop names never written read as empty records with kResultOk, while PLUs
  // and label formats give kResultNoSuchRecord.
  const Case cases[] = {
      {Op::kWritePlu, 0, kResultBadNumber},         {Op::kReadPlu, -1, kResultBadNumber},
      {Op::kReadPlu, 1, kResultNoSuchRecord},       {Op::kWriteText, 21, kResultBadNumber},
      {Op::kReadText, 0, kResultBadNumber},         {Op::kReadText, 20, kResultOk},
      {Op::kWriteShopName, 0, kResultBadNumber},    {Op::kReadShopName, 1, kResultOk},
      {Op::kReadLabelFormat, -1, kResultBadNumber}, {Op::kReadLabelFormat, 0, kResultNoSuchRecord},
      {Op::kWriteLabelFormat, 0, kResultOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Do(c.op, c.number).result, c.result) << protocol::OpName(c.op) << " " << c.number;
  }
}

TEST_F(ScaleServiceTest, HandshakeChecksTheVersion) {
  Request hello;
  EXPECT_EQ(scale_.service().Handle(hello).result, kResultOk);
  // One version too new is refused, yet the answer names the scale's own version, the smaller of
  // the two, so that the client learns what it speaks.
  hello.version = protocol::kVersion + 1;
  Answer refused = scale_.service().Handle(hello);
  EXPECT_EQ(refused.result, kResultBadVersion);
  EXPECT_EQ(refused.version, protocol::kVersion);
}

}  // namespace
}  // namespace velk::sim
