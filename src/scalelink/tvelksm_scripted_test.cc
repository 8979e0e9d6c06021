// TVelkSM over an in-memory socket whose other end is a scripted scale: the link's handshake,
// calls and failures without a process, a port or a wait.
#include <gtest/gtest.h>

#include <algorithm>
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

// Each whole request frame sent goes to `scale` at once, and its answer is what arrives next.
// With nothing arrived, a receive times out at once: the deadline is not waited for.
class ScriptedSocket final : public StreamSocket {
 public:
  explicit ScriptedSocket(Scale scale) : scale_(std::move(scale)) {}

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
      std::string frame;
      if (answer) {
        if (Status encoded = protocol::EncodeAnswer(*answer, &frame); !encoded.ok()) return encoded;
      }
      arrived_ += frame;
    }
    return Status();
  }
  Status ReceiveExactly(size_t count, Deadline, std::string* out) override {
    const size_t taken = std::min(count, arrived_.size());
    out->append(arrived_, 0, taken);
    arrived_.erase(0, taken);
    return taken == count ? Status() : NothingArrived();
  }
  Status ReceiveSome(char* buffer, size_t capacity, Deadline, size_t* received) override {
    *received = 0;
    if (arrived_.empty()) return NothingArrived();
    *received = arrived_.copy(buffer, capacity);
    arrived_.erase(0, *received);
    return Status();
  }
  Status SetReceiveTimeout(int64_t) override { return Status(); }
  void AcknowledgeAtOnce() override {}
  size_t SetBufferBytes(size_t bytes) override { return bytes; }
  void Close() override { open_ = false; }
  bool is_open() const override { return open_; }

 private:
  static Status NothingArrived() { return Status::Timeout("no answer before the deadline"); }

  Scale scale_;
  std::string sent_;
  std::string arrived_;
  bool open_ = false;
};

class ScriptedEnv final : public EnvWrapper {
 public:
  explicit ScriptedEnv(Scale scale) : EnvWrapper(&Env::Default()), scale_(std::move(scale)) {}
  std::unique_ptr<StreamSocket> NewSocket() override {
    return std::make_unique<ScriptedSocket>(scale_);
  }

 private:
  Scale scale_;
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

struct LinkOver {
  explicit LinkOver(Scale scale) : env(std::move(scale)), link(new TVelkSM(env)) {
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

}  // namespace
}  // namespace velk
