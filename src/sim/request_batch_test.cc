// Requests done together: in order, in one transaction, a write the store refuses failing
// alone, and each batch bounded by the bytes of its answers. The store is a database file, so
// that a second connection can give it a trigger that refuses one PLU's write, as a full disk or
// a damaged page would refuse it.
#include "sim/request_batch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "scalelink/result_codes.h"
#include "sim/test_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk::sim {
namespace {

using protocol::Answer;
using protocol::Op;
using protocol::Request;

class RequestBatchTest : public ::testing::Test {
 protected:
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
  static Request Chained(int32_t plu, uint32_t chain) {
    Request request = Write(plu);
    request.op = Op::kWritePluChained;
    request.chain = chain;
    return request;
  }
  static Request Ask(Op op, int32_t number) {
    Request request;
    request.op = op;
    request.number = number;
    return request;
  }

  // Does `requests` as a connection does requests that all arrived together: batch after
  // batch, each taking requests until it is full. The answers, decoded from the batches' frames,
  // each carrying its request's sequence number.
  std::vector<Answer> Serve(std::vector<Request> requests) {
    std::vector<std::string> frames(requests.size());
    std::string error;
    for (size_t i = 0; i < requests.size(); ++i) {
      requests[i].sequence = ++last_sequence_;
      EXPECT_TRUE(protocol::EncodeRequest(requests[i], &frames[i]).ok());
    }
    std::vector<Answer> answers;
    batch_bytes_.clear();
    batch_sizes_.clear();
    for (size_t next = 0; next < requests.size();) {
      batch_.Clear();
      do {
        const std::string_view body =
            std::string_view(frames[next]).substr(protocol::kFrameHeaderBytes);
        EXPECT_TRUE(batch_.Add(body, requests[next], next + 1 == requests.size()).ok());
        ++next;
      } while (next < requests.size() && !batch_.full());
      const Status committed = batch_.Commit();
      EXPECT_TRUE(committed.ok()) << committed.Message();
      batch_bytes_.push_back(batch_.frames().size());
      batch_sizes_.push_back(batch_.answered().size());
      size_t begin = 0;
      for (const RequestBatch::Answered& answered : batch_.answered()) {
        const std::string_view frame = batch_.frames().substr(begin, answered.end - begin);
        begin = answered.end;
        Answer& answer = answers.emplace_back();
        EXPECT_TRUE(
            protocol::DecodeAnswer(frame.substr(protocol::kFrameHeaderBytes), &answer).ok());
        EXPECT_EQ(answer.result, answered.result);
        EXPECT_EQ(answer.sequence, requests[answers.size() - 1].sequence);
      }
    }
    return answers;
  }

  static std::vector<int32_t> Results(const std::vector<Answer>& answers) {
    std::vector<int32_t> results;
    for (const Answer& answer : answers) results.push_back(answer.result);
    return results;
  }

  // What another connection finds committed.
  Memory Committed() {
    Memory memory;
    std::unique_ptr<Store> other;
    Status read = Store::OpenReadOnly(path_, &other);
    if (read.ok()) read = other->ReadAll(&memory);
    EXPECT_TRUE(read.ok()) << read.Message();
    return memory;
  }

  static std::vector<int32_t> Numbers(const Memory& memory) {
    std::vector<int32_t> numbers;
    for (const auto& [number, plu] : memory.plus) numbers.push_back(number);
    return numbers;
  }

  size_t Logged(const std::string& text) const {
    const std::string log = scale_.log_text();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TempDir dir_;
  std::string path_ = dir_.File("scale.db");
  TestScale scale_{path_};
  RequestBatch batch_{scale_.service()};
  uint32_t last_sequence_ = 0;
  std::vector<size_t> batch_bytes_;
  std::vector<size_t> batch_sizes_;
};

TEST_F(RequestBatchTest, AnswersInOrderAndReadsSeeTheWritesBeforeThem) {
  ASSERT_TRUE(scale_.faults().Add("WritePLU:6=-5*1").ok());
  const std::vector<Answer> answers =
      Serve({Write(5), Ask(Op::kReadPlu, 5), Write(6), Ask(Op::kReadPlu, 6), Write(6),
             Ask(Op::kRunCommand, 38), Ask(Op::kReadPlu, 7)});
  EXPECT_EQ(Results(answers), (std::vector<int32_t>{kResultOk, kResultOk, -5, kResultNoSuchRecord,
                                                    kResultOk, kResultOk, kResultNoSuchRecord}));
  EXPECT_EQ(batch_sizes_, std::vector<size_t>{7});
  ASSERT_TRUE(answers[1].delivered);
  EXPECT_EQ(answers[1].plu.name[0], u"PLU 5");
  const Memory committed = Committed();
  EXPECT_EQ(Numbers(committed), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(committed.commands, (std::vector<int32_t>{38}));
  EXPECT_EQ(Logged("fault: WritePLU 6 answered -5"), 1u);
}

// One write the store refuses fails alone: its batch is done again a request at a time, its
// faults are not drawn again, and no write is acknowledged that was not committed.
TEST_F(RequestBatchTest, AWriteRefusedInTheMiddleFailsAlone) {
  RefuseWritesOf(6);
  ASSERT_TRUE(scale_.faults().Add("WritePLU:5=-2*1").ok());
  ASSERT_TRUE(scale_.faults().Add("WritePLU:8=-2*1").ok());
  const std::vector<Answer> answers = Serve({Write(5), Write(5), Write(6), Ask(Op::kReadPlu, 6),
                                             Write(8), Write(8), Ask(Op::kReadPlu, 5), Write(7)});
  EXPECT_EQ(Results(answers),
            (std::vector<int32_t>{-2, kResultOk, kResultScaleFailure, kResultNoSuchRecord, -2,
                                  kResultOk, kResultOk, kResultOk}));
  EXPECT_TRUE(answers[6].delivered);
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{5, 7, 8}));
  EXPECT_EQ(Logged("refused; the 3 requests that arrived together are done again one at a time"),
            1u)
      << scale_.log_text();
  EXPECT_EQ(Logged("fault: WritePLU 5 answered -2"), 1u);
  EXPECT_EQ(Logged("fault: WritePLU 8 answered -2"), 1u);
  // The next requests are unaffected.
  EXPECT_EQ(Results(Serve({Write(4), Write(9)})), (std::vector<int32_t>{kResultOk, kResultOk}));
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{4, 5, 7, 8, 9}));
}

// A refused chained write holds back the later writes of its chain, in that batch and the
// next, drawing no fault for them; plain writes and the writes of another chain go on, and a
// chain named again after another begins afresh.
TEST_F(RequestBatchTest, ARefusalHoldsBackTheRestOfItsChain) {
  ASSERT_TRUE(scale_.faults().Add("WritePLU:6=-1*1").ok());
  ASSERT_TRUE(scale_.faults().Add("WritePLU:7=-2*1").ok());
  EXPECT_EQ(Results(Serve({Chained(5, 1), Chained(6, 1), Chained(7, 1), Write(8), Chained(9, 1)})),
            (std::vector<int32_t>{kResultOk, -1, kResultNotApplied, kResultOk, kResultNotApplied}));
  EXPECT_EQ(Results(Serve({Chained(9, 1), Chained(10, 2), Chained(6, 2), Chained(11, 1)})),
            (std::vector<int32_t>{kResultNotApplied, kResultOk, kResultOk, kResultOk}));
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{5, 6, 8, 10, 11}));
  // The write of PLU 7 held back left its fault for the next write of PLU 7.
  EXPECT_EQ(Results(Serve({Write(7)})), (std::vector<int32_t>{-2}));
}

// A batch done again a request at a time, after the store refused a chained write, decides its
// chain again: the writes behind the refusal are held back, the next chain's are stored.
TEST_F(RequestBatchTest, AChainedWriteTheStoreRefusesBreaksItsChain) {
  RefuseWritesOf(6);
  EXPECT_EQ(Results(Serve({Chained(5, 1), Chained(6, 1), Chained(7, 1), Chained(8, 2)})),
            (std::vector<int32_t>{kResultOk, kResultScaleFailure, kResultNotApplied, kResultOk}));
  EXPECT_EQ(Numbers(Committed()), (std::vector<int32_t>{5, 8}));
}

// Whatever the answers weigh, a batch ends once they hold kBatchAnswerBytes, or at
// kBatchRequests requests: PLUs whose 19 texts are all 1024 characters of three UTF-8 bytes
// (58 KiB an answer), layouts (3 KiB) and writes (13 bytes).
TEST_F(RequestBatchTest, ABatchEndsAtTheBytesOfItsAnswers) {
  Memory memory;
  PluRecord& plu = memory.plus[1];
  const std::u16string longest(kMaxFieldText, u'語');
  for (auto& line : plu.name) line = longest;
  for (auto& line : plu.time_print) line = longest;
  for (auto& line : plu.ingredient) line = longest;
  plu.unit_price = plu.used_by_date = plu.ean_data = longest;
  memory.label_formats[0] = LabelLayout{};
  const Status merged = scale_.store().Merge(memory);
  ASSERT_TRUE(merged.ok()) << merged.Message();

  // Enough requests of each for a few batches.
  const struct {
    Op op;
    int32_t number;
    size_t count;
  } cases[] = {{Op::kReadPlu, 1, 7}, {Op::kReadLabelFormat, 0, 50}, {Op::kWritePlu, 1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(protocol::OpName(c.op));
    const std::vector<Answer> answers = Serve(std::vector<Request>(c.count, Ask(c.op, c.number)));
    ASSERT_EQ(answers.size(), c.count);
    ASSERT_GE(batch_sizes_.size(), 2u);
    EXPECT_EQ(answers.back().result, kResultOk);
    const size_t answer_bytes = batch_bytes_.front() / batch_sizes_.front();
    for (size_t i = 0; i < batch_sizes_.size(); ++i) {
      EXPECT_LE(batch_sizes_[i], kBatchRequests);
      EXPECT_LT(batch_bytes_[i], kBatchAnswerBytes + answer_bytes);
      // None ends before its bounds but the last.
      if (i + 1 < batch_sizes_.size()) {
        EXPECT_TRUE(batch_bytes_[i] >= kBatchAnswerBytes || batch_sizes_[i] == kBatchRequests);
      }
    }
  }
}

}  // namespace
}  // namespace velk::sim
