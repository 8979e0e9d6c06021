// TVelkSM over an in-memory socket whose other end is a scripted scale: the link's handshake,
// calls and failures without a process, a port or a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"

namespace velk {
namespace {

// The scale's answer to a request, or none: a scale that stays silent.
using Scale = std::function<std::optional<protocol::Answer>(const protocol::Request&)>;

// The time of the scripted scale and of the link over it. Nothing waits for it: a receive that
// would wait moves it on instead.
struct ScriptedClock {
  Env::SteadyTime now = Env::SteadyTime() + std::chrono::hours(1);
};

// Each whole request frame sent goes to `scale` at once, and its answer arrives `delay` later
// on `clock`. A receive takes what has arrived by its deadline, moving the clock on to the
// answer's arrival or to the deadline, whichever comes first; no one really waits.
class ScriptedSocket final : public StreamSocket {
 public:
  ScriptedSocket(Scale scale, ScriptedClock* clock, std::chrono::milliseconds delay)
      : scale_(std::move(scale)), clock_(clock), delay_(delay) {}

  Status Connect(const std::string&, uint16_t, Deadline) override {
    open_ = true;
    return Status();
  }
  Status SendAll(std::string_view data, Deadline) override {
    sent_.append(data);
    uint32_t length = 0;
    while (
        sent_.size() >= protocol::kFrameHeaderBytes &&
        protocol::DecodeFrameLength(sent_.substr(0, protocol::kFrameHeaderBytes), &length).ok() &&
        sent_.size() >= protocol::kFrameHeaderBytes + length) {
      protocol::Request request;
      if (Status decoded =
              protocol::DecodeRequest(sent_.substr(protocol::kFrameHeaderBytes, length), &request);
          !decoded.ok()) {
        return decoded;
      }
      sent_.erase(0, protocol::kFrameHeaderBytes + length);
      std::optional<protocol::Answer> answer = scale_(request);
      if (!answer) continue;
      Coming& coming = coming_.emplace_back();
      coming.at = clock_->now + delay_;
      if (Status encoded = protocol::EncodeAnswer(*answer, &coming.bytes); !encoded.ok()) {
        return encoded;
      }
    }
    return Status();
  }
  Status ReceiveExactly(size_t count, Deadline deadline, std::string* out) override {
    while (count > 0) {
      if (Status waited = WaitForAnswer(deadline); !waited.ok()) return waited;
      std::string& bytes = coming_.front().bytes;
      const size_t taken = std::min(count, bytes.size());
      out->append(bytes, 0, taken);
      bytes.erase(0, taken);
      if (bytes.empty()) coming_.pop_front();
      count -= taken;
    }
    return Status();
  }
  Status ReceiveSome(char* buffer, size_t capacity, Deadline deadline, size_t* received) override {
    *received = 0;
    if (Status waited = WaitForAnswer(deadline); !waited.ok()) return waited;
    std::string& bytes = coming_.front().bytes;
    *received = bytes.copy(buffer, capacity);
    bytes.erase(0, *received);
    if (bytes.empty()) coming_.pop_front();
    return Status();
  }
  Status SetReceiveTimeout(int64_t) override { return Status(); }
  void AcknowledgeAtOnce() override {}
  size_t SetBufferBytes(size_t bytes) override { return bytes; }
  void Close() override { open_ = false; }
  bool is_open() const override { return open_; }

 private:
  // An answer on its way, and when it arrives.
  struct Coming {
    Env::SteadyTime at;
    std::string bytes;
  };

  // Ok once the next answer has arrived; a timeout when the deadline comes first.
  Status WaitForAnswer(Deadline deadline) {
    if (coming_.empty() || coming_.front().at > deadline) {
      clock_->now = std::max(clock_->now, deadline);
      return Status::Timeout("no answer before the deadline");
    }
    clock_->now = std::max(clock_->now, coming_.front().at);
    return Status();
  }

  Scale scale_;
  ScriptedClock* clock_;
  std::chrono::milliseconds delay_;
  std::string sent_;
  std::deque<Coming> coming_;
  bool open_ = false;
};

class ScriptedEnv final : public EnvWrapper {
 public:
  ScriptedEnv(Scale scale, std::chrono::milliseconds delay)
      : EnvWrapper(&Env::Default()), scale_(std::move(scale)), delay_(delay) {}
  SteadyTime Now() override { return clock_.now; }
  std::unique_ptr<StreamSocket> NewSocket() override {
    return std::make_unique<ScriptedSocket>(scale_, &clock_, delay_);
  }

 private:
  Scale scale_;
  std::chrono::milliseconds delay_;
  ScriptedClock clock_;
};

// Greets in the newest version, and holds PLU 7 alone.
std::optional<protocol::Answer> HoldsPlu7(const protocol::Request& request) {
  protocol::Answer answer;
  answer.op = request.op;
  answer.sequence = request.sequence;
  answer.result = kResultOk;
  if (request.op == protocol::Op::kReadPlu) {
    answer.delivered = request.number == 7;
    answer.result = answer.delivered ? kResultOk : kResultNoSuchRecord;
    answer.plu.name[0] = u"Хлеб";
  }
  return answer;
}

// `delay`: how long each answer takes to come.
struct LinkOver {
  explicit LinkOver(Scale scale, std::chrono::milliseconds delay = {})
      : env(std::move(scale), delay), link(new TVelkSM(env)) {
    link->set_IPAddress(u"192.0.2.1");
  }
  ~LinkOver() { link->Release(); }
  ScriptedEnv env;
  TVelkSM* link;
};

TEST(TVelkSMScriptedTest, ReadsARecordOverTheEnvsSocket) {
  LinkOver over(HoldsPlu7);
  ASSERT_EQ(over.link->set_Connected(kOleTrue), kSOk);
  int32_t result = 0;
  ASSERT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  std::u16string name;
  over.link->get_PLUName(&name);
  EXPECT_EQ(name, u"Хлеб");
  EXPECT_EQ(over.link->ReadPLU(8, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultNoSuchRecord);
}

TEST(TVelkSMScriptedTest, ASilentScaleFailsTheCallWithItsReasonAndClosesTheLink) {
  LinkOver over([](const protocol::Request& request) -> std::optional<protocol::Answer> {
    if (request.op == protocol::Op::kReadPlu) return std::nullopt;
    return HoldsPlu7(request);
  });
  struct : ITVelkSMDiagnostics {
    void Diagnostic(const std::string&) override {}
    void FailureReason(const std::string& why) override { reason = why; }
    std::string reason;
  } sink;
  over.link->set_Diagnostics(&sink);
  over.link->set_TimeoutMs(250);
  ASSERT_EQ(over.link->set_Connected(kOleTrue), kSOk);
  int32_t result = 0;
  EXPECT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kVelkETimeout);
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_EQ(sink.reason, "no answer within 250 ms");
  EXPECT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);
}

// Keeps the reason of the last failing call.
struct ReasonSink : ITVelkSMDiagnostics {
  void Diagnostic(const std::string&) override {}
  void FailureReason(const std::string& why) override { reason = why; }
  std::string reason;
};

// The scale's refusal and the link's own, each with the status, result and reason that the
// interface gives; the refusals that send nothing leave the connection open.
TEST(TVelkSMScriptedTest, EachRefusalIsToldWithItsStatusResultAndReason) {
  ReasonSink sink;
  LinkOver busy([](const protocol::Request& request) {
    std::optional<protocol::Answer> answer = HoldsPlu7(request);
    if (request.op == protocol::Op::kHello) answer->result = kResultBusy;
    return answer;
  });
  busy.link->set_Diagnostics(&sink);
  EXPECT_EQ(busy.link->set_Connected(kOleTrue), kVelkEBusy);
  EXPECT_EQ(sink.reason,
            "192.0.2.1:5327: the scale is busy: every place it serves is taken; try again later");

  LinkOver over(HoldsPlu7);
  over.link->set_Diagnostics(&sink);
  ASSERT_EQ(over.link->set_Connected(kOleTrue), kSOk);
  int32_t result = 0;
  over.link->set_PLUName(std::u16string(kMaxFieldText + 1, u'x'));
  EXPECT_EQ(over.link->WritePLU(7, &result), kEInvalidArg);
  EXPECT_EQ(result, kResultFieldTooLong);
  EXPECT_NE(sink.reason.find("PLU name"), std::string::npos) << sink.reason;
  over.link->set_PLUName(u"Хлеб");
  ASSERT_EQ(over.link->SendWritePLU(7, &result), kSOk);
  EXPECT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kEUnexpected);
  EXPECT_EQ(result, kResultProtocolError);
  EXPECT_EQ(sink.reason, "operations in flight");
  int32_t number = 0;
  EXPECT_EQ(over.link->CollectWrite(&number, &result), kSOk) << "the connection stayed open";
  EXPECT_EQ(result, kResultOk);
}

// The connect's handshake, each call's deadline and the round trip the link figures all run on
// the env's clock: the test moves it past a deadline without waiting for one.
TEST(TVelkSMScriptedTest, DeadlinesAndRoundTripsRunOnTheEnvsClock) {
  using std::chrono::milliseconds;
  LinkOver over(HoldsPlu7, milliseconds(300));
  over.link->set_TimeoutMs(1000);
  const Env::SteadyTime start = over.env.Now();
  ASSERT_EQ(over.link->set_Connected(kOleTrue), kSOk);
  EXPECT_EQ(over.env.Now() - start, milliseconds(300));
  LinkFigures figures;
  ASSERT_EQ(over.link->GetLinkFigures(&figures), kSOk);
  EXPECT_EQ(figures.round_trip_ms, 300.0);

  int32_t result = 0;
  ASSERT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kSOk);
  EXPECT_EQ(over.env.Now() - start, milliseconds(600));
  over.link->set_TimeoutMs(250);
  EXPECT_EQ(over.link->ReadPLU(7, kOleFalse, &result), kVelkETimeout);
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_EQ(over.env.Now() - start, milliseconds(850)) << "it gave up at its deadline";
}

}  // namespace
}  // namespace velk
