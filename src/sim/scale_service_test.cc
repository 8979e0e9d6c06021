#include "sim/scale_service.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <vector>

#include "scalelink/result_codes.h"
#include "testing/platform/scratch_folder.h"

namespace velk::sim {
namespace {

using protocol::Answer;
using protocol::Op;
using protocol::Request;

class ScaleServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = Store::Open(path_, &error);
    ASSERT_NE(store_, nullptr) << error;
    service_ = std::make_unique<ScaleService>(*store_, faults_, log_);
  }

  // Every answer, faulted or not, carries the number of its request.
  Answer Do(Op op, int32_t number) {
    Request request;
    request.op = op;
    request.sequence = ++last_sequence_ * 1000;
    request.number = number;
    Answer answer = service_->Handle(request);
    EXPECT_EQ(answer.sequence, request.sequence);
    return answer;
  }

  void SeedTotals(std::initializer_list<int32_t> plus) {
    Memory memory;
    for (int32_t plu : plus) memory.totals[plu].date = u"21.12.2026";
    std::string error;
    ASSERT_TRUE(store_->Merge(memory, &error)) << error;
  }

  std::string path_ = ":memory:";
  std::ostringstream log_text_;
  Log log_{log_text_, true};
  Faults faults_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ScaleService> service_;
  uint32_t last_sequence_ = 0;
};

TEST_F(ScaleServiceTest, TotalsComeInPluOrderWithTheLastOneMarked) {
  SeedTotals({9, 3, 5});
  std::vector<std::pair<int32_t, int32_t>> seen;  // PLU, status of (4, 4)
  int32_t after = 0;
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
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 4).result, 5);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, -7).result, 3);
  EXPECT_FALSE(Do(Op::kReadNextPluTotal, 9).delivered);
}

TEST_F(ScaleServiceTest, Command38ClearsTheTotalsAndEveryCommandIsLogged) {
  SeedTotals({3});
  EXPECT_EQ(Do(Op::kRunCommand, 12).result, kResultOk);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 0).result, 3) << "only 38 clears";
  EXPECT_EQ(Do(Op::kRunCommand, 38).result, kResultOk);
  EXPECT_EQ(Do(Op::kReadNextPluTotal, 0).result, kResultNoMoreTotals);
  Memory memory;
  std::string error;
  ASSERT_TRUE(store_->ReadAll(&memory, &error)) << error;
  EXPECT_EQ(memory.commands, (std::vector<int32_t>{12, 38}));
}

TEST_F(ScaleServiceTest, FaultsAnswerWithoutDoingTheOperation) {
  std::string error;
  ASSERT_TRUE(faults_.Add("RunCommand:38=-1*1", &error));
  ASSERT_TRUE(faults_.Add("ReadText:2=0", &error));
  ASSERT_TRUE(faults_.Add("TotalStatus:3=7", &error));
  SeedTotals({3});
  EXPECT_EQ(Do(Op::kRunCommand, 38).result, -1);
  Answer totals = Do(Op::kReadNextPluTotal, 0);
  EXPECT_EQ(totals.result, 3) << "the refused command cleared nothing";
  EXPECT_EQ(totals.totals.status[4][4], 7);
  EXPECT_EQ(totals.totals.status[1][2], 7);
  Answer text = Do(Op::kReadText, 2);
  EXPECT_EQ(text.result, 0);
  EXPECT_FALSE(text.delivered) << "a faulted read delivers nothing";
  EXPECT_NE(log_text_.str().find("fault: RunCommand 38 answered -1"), std::string::npos);
  Memory memory;
  ASSERT_TRUE(store_->ReadAll(&memory, &error)) << error;
  EXPECT_TRUE(memory.commands.empty());
}

TEST_F(ScaleServiceTest, RecordNumbersOutsideTheTablesAreRefused) {
  struct Case {
    Op op;
    int32_t number;
    int32_t result;
  };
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
  EXPECT_EQ(service_->Handle(hello).result, kResultOk);
  hello.version = protocol::kVersion + 1;
  Answer refused = service_->Handle(hello);
  EXPECT_EQ(refused.result, kResultBadVersion);
  EXPECT_EQ(refused.version, protocol::kVersion);
}

// Requests that arrived together, on a database file: a second connection can give it a trigger
// that refuses one PLU's write, as a full disk or a damaged page would refuse it.
class ScaleServiceBatchTest : public ScaleServiceTest {
 protected:
  ScaleServiceBatchTest() { path_ = dir_.File("scale.db"); }

  void RefuseWritesOf(int32_t plu) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TRIGGER refuse BEFORE INSERT ON plus WHEN NEW.number = " + std::to_string(plu) +
        " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  static Request Write(int32_t plu) {
    Request request;
    request.op = Op::kWritePlu;
    request.number = plu;
    request.plu.name[0] = u"PLU " + std::u16string(1, static_cast<char16_t>(u'0' + plu));
    return request;
  }
  static Request Ask(Op op, int32_t number) {
    Request request;
    request.op = op;
    request.number = number;
    return request;
  }

  // The results in order; every answer carries its request's sequence number.
  std::vector<int32_t> Batch(std::vector<Request> requests) {
    for (Request& request : requests) request.sequence = ++last_sequence_;
    service_->HandleBatch(requests, &answers_);
    std::vector<int32_t> results;
    for (size_t i = 0; i < answers_.size(); ++i) {
      EXPECT_EQ(answers_[i].sequence, requests[i].sequence);
      results.push_back(answers_[i].result);
    }
    return results;
  }

  // What another connection finds committed.
  Memory Committed() {
    std::string error;
    Memory memory;
    std::unique_ptr<Store> other = Store::OpenReadOnly(path_, &error);
    EXPECT_TRUE(other && other->ReadAll(&memory, &error)) << error;
    return memory;
  }

  static std::vector<int32_t> Numbers(const Memory& memory) {
    std::vector<int32_t> numbers;
    for (const auto& [number, plu] : memory.plus) numbers.push_back(number);
    return numbers;
  }

  size_t Logged(const std::string& text) const {
    const std::string log = log_text_.str();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TempDir dir_;
  std::vector<Answer> answers_;
};

TEST_F(ScaleServiceBatchTest, AnswersInOrderAndReadsSeeTheWritesBeforeThem) {
  std::string error;
  ASSERT_TRUE(faults_.Add("WritePLU:6=-5*1", &error));
  EXPECT_EQ(Batch({Write(5), Ask(Op::kReadPlu, 5), Write(6), Ask(Op::kReadPlu, 6), Write(6),
                   Ask(Op::kRunCommand, 38), Ask(Op::kReadPlu, 7)}),
            (std::vector<int32_t>{kResultOk, kResultOk, -5, kResultNoSuchRecord, kResultOk,
                                  kResultOk, kResultNoSuchRecord}));
  ASSERT_TRUE(answers_[1].delivered);
  EXPECT_EQ(answers_[1].plu.name[0], u"PLU 5");
  const Memory committed = Committed();
  EXPECT_EQ(Numbers(committed), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(committed.commands, (std::vector<int32_t>{38}));
  EXPECT_EQ(Logged("fault: WritePLU 6 answered -5"), 1u);
}

// One write the store refuses fails alone: the batch is done again a request at a time, its
// faults are not drawn again, and no write is acknowledged that was not committed.
TEST_F(ScaleServiceBatchTest, AWriteRefusedInTheMiddleFailsAlone) {
  RefuseWritesOf(6);
  std::string error;
  ASSERT_TRUE(faults_.Add("WritePLU:8=-2*1", &error));
  EXPECT_EQ(Batch({Write(5), Write(6), Ask(Op::kReadPlu, 6), Write(8), Write(8),
                   Ask(Op::kReadPlu, 5), Write(7)}),
            (std::vector<int32_t>{kResultOk, kResultScaleFailure, kResultNoSuchRecord, -2,
                                  kResultOk, kResultOk, kResultOk}));
  EXPECT_TRUE(answers_[5].delivered);
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{5, 7, 8}));
  EXPECT_EQ(Logged("refused; the 7 requests that arrived together are done again one at a time"),
            1u)
      << log_text_.str();
  EXPECT_EQ(Logged("fault: WritePLU 8 answered -2"), 1u);
  // The next batch is unaffected.
  EXPECT_EQ(Batch({Write(4), Write(9)}), (std::vector<int32_t>{kResultOk, kResultOk}));
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{4, 5, 7, 8, 9}));
}

}  // namespace
}  // namespace velk::sim
