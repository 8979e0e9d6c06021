// The server's limits on its connections: the handshake bound, the idle bound, which
// connections give their places to new clients and when a new client is told the scale is busy,
// and bursts of answers larger than a batch. A server with small limits runs in the test process.
#include "sim/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "sim/test_scale.h"

namespace velk::sim {
namespace {

// Sends `request` and reads its answer: ok when it came.
Status Ask(TcpSocket& socket, const protocol::Request& request) {
  std::string frame, body;
  EXPECT_TRUE(protocol::EncodeRequest(request, &frame).ok());
  socket.SendAll(frame, DeadlineAfter(2000));
  return protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
}

// A server on a free loopback port in a thread of its own. Its log can be read once it stopped.
class RunningServer {
 public:
  explicit RunningServer(const ServerLimits& limits) {
    server_ = std::make_unique<Server>(scale_.service(), scale_.faults(), scale_.log(), limits);
    const Status listened = server_->Listen("127.0.0.1", 0);
    listening_ = listened.ok();
    EXPECT_TRUE(listening_) << listened.Message();
    if (listening_) thread_ = std::thread([this] { server_->Run(stop_); });
  }
  ~RunningServer() { Stop(); }

  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return scale_.log_text();
  }

  Faults& faults() { return scale_.faults(); }

  void Seed(const Memory& memory) {
    const Status merged = scale_.store().Merge(memory);
    EXPECT_TRUE(merged.ok()) << merged.Message();
  }

  // A connection, greeted when `greet`.
  TcpSocket Connect(bool greet) {
    TcpSocket socket;
    EXPECT_TRUE(socket.Connect("127.0.0.1", server_->port(), DeadlineAfter(2000)).ok());
    if (greet) {
      EXPECT_TRUE(Ask(socket, protocol::Request{}).ok());
    }
    return socket;
  }

 private:
  TestScale scale_{":memory:", false};
  std::unique_ptr<Server> server_;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

protocol::Request ReadPlu() {
  protocol::Request request;
  request.op = protocol::Op::kReadPlu;
  request.number = 1;
  return request;
}

// Waits, at most 5 s, for the server to close `socket` without a word.
Status WaitForClose(TcpSocket& socket) {
  std::string body;
  return protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
}

TEST(ServerLimits, LateHandshakesAndIdleConnectionsAreClosed) {
  ServerLimits limits;
  limits.handshake_ms = 300;
  limits.idle_ms = 500;
  RunningServer server(limits);
  TcpSocket silent = server.Connect(false);
  TcpSocket greeted = server.Connect(true);
  TcpSocket busy = server.Connect(true);
  // Requests keep a connection open well past the idle bound.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(Ask(busy, ReadPlu()).ok()) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(WaitForClose(silent).closed());
  EXPECT_TRUE(WaitForClose(greeted).closed());
  const std::string log = server.Stop();
  EXPECT_NE(log.find("dropped: no handshake within 300 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("dropped: idle for 500 ms"), std::string::npos) << log;
}

// The handshake's answer to a new connection: 0 when it was given a place, kResultBusy when not.
int32_t Handshake(TcpSocket& socket) {
  std::string frame, body;
  EXPECT_TRUE(protocol::EncodeRequest(protocol::Request{}, &frame).ok());
  socket.SendAll(frame, DeadlineAfter(2000));
  protocol::Answer answer;
  Status answered = protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
  if (answered.ok()) answered = protocol::DecodeAnswer(body, &answer);
  if (!answered.ok()) {
    ADD_FAILURE() << "no answer to the handshake: " << answered.Message();
    return kResultProtocolError;
  }
  return answer.result;
}

// A new client's handshake, as above; its connection closes at once.
int32_t Newcomer(RunningServer& server) {
  TcpSocket socket = server.Connect(false);
  return Handshake(socket);
}

// Only connections that keep the scale waiting give their places: one without its handshake or
// inside a frame after the short bound, one between requests after the long one; never a client
// that uploads with short pauses between its requests. Without such a place the newcomer is told
// the scale is busy, and the connections it would have cut go on.
TEST(ServerLimits, ANewcomerGetsOnlyThePlaceOfAConnectionThatKeepsTheScaleWaiting) {
  ServerLimits limits;
  limits.max_connections = 4;
  limits.take_back_stalled_ms = 500;
  limits.take_back_idle_ms = 1500;
  RunningServer server(limits);
  TcpSocket silent = server.Connect(false);
  TcpSocket idle = server.Connect(true);
  TcpSocket halfway = server.Connect(true);
  std::string frame;
  protocol::EncodeRequest(ReadPlu(), &frame);
  halfway.SendAll(std::string_view(frame).substr(0, 5), DeadlineAfter(2000));
  TcpSocket uploader = server.Connect(true);
  std::atomic<bool> done{false};
  int answered = 0;
  std::thread upload([&] {
    for (int i = 0; i < 400 && !done; ++i) {
      if (!Ask(uploader, ReadPlu()).ok()) return;
      ++answered;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  EXPECT_EQ(Newcomer(server), kResultBusy) << "nobody has waited long enough yet";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  TcpSocket first = server.Connect(false);
  EXPECT_EQ(Handshake(first), kResultOk);
  EXPECT_TRUE(WaitForClose(silent).closed()) << "waited longest";
  TcpSocket second = server.Connect(false);
  EXPECT_EQ(Handshake(second), kResultOk);
  EXPECT_TRUE(WaitForClose(halfway).closed());
  EXPECT_EQ(Newcomer(server), kResultBusy) << "the idle one has not been idle long enough";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TcpSocket third = server.Connect(false);
  EXPECT_EQ(Handshake(third), kResultOk);
  EXPECT_TRUE(WaitForClose(idle).closed());
  EXPECT_EQ(Newcomer(server), kResultBusy);
  done = true;
  upload.join();
  EXPECT_GT(answered, 50) << "the uploader was cut";
  EXPECT_TRUE(Ask(uploader, ReadPlu()).ok());

  const std::string log = server.Stop();
  EXPECT_NE(log.find("dropped: without a handshake for 500 ms or more while all 4 places were "
                     "taken, to make room for a new client"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("dropped: inside a frame for 500 ms or more"), std::string::npos) << log;
  EXPECT_NE(log.find("dropped: idle for 1500 ms or more"), std::string::npos) << log;
  EXPECT_NE(log.find(": the scale is busy, all 4 places are in use"), std::string::npos) << log;
}

// A request that takes long to serve (a slow scale) keeps its connection's place past every
// bound on waiting; a newcomer meanwhile is told the scale is busy.
TEST(ServerLimits, AConnectionBeingServedNeverGivesUpItsPlace) {
  ServerLimits limits;
  limits.max_connections = 1;
  limits.take_back_stalled_ms = 100;
  limits.take_back_idle_ms = 100;
  RunningServer server(limits);
  TcpSocket client = server.Connect(true);
  ASSERT_TRUE(server.faults().Add("delay=1000").ok());
  Status answered = Status::Timeout("not asked yet");
  std::thread ask([&] { answered = Ask(client, ReadPlu()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Newcomer(server), kResultBusy);
  ask.join();
  EXPECT_TRUE(answered.ok()) << "the served connection was cut";
}

// The busy answer is the same bytes, in the oldest version, whatever version the newcomer
// greets in: a client of either version reads it as busy, not as another protocol.
TEST(ServerLimits, TheBusyAnswerReadsTheSameToAClientOfEitherVersion) {
  ServerLimits limits;
  limits.max_connections = 1;
  RunningServer server(limits);
  TcpSocket client = server.Connect(true);
  std::vector<std::string> bodies;
  for (uint16_t version : {protocol::kOldestVersion, protocol::kVersion}) {
    SCOPED_TRACE(version);
    TcpSocket newcomer = server.Connect(false);
    protocol::Request hello;
    hello.version = version;
    std::string frame, body;
    ASSERT_TRUE(protocol::EncodeRequest(hello, &frame).ok());
    newcomer.SendAll(frame, DeadlineAfter(2000));
    ASSERT_TRUE(protocol::ReadFrame(newcomer, DeadlineAfter(5000), &body).ok());
    protocol::Answer answer;
    ASSERT_TRUE(protocol::DecodeAnswer(body, &answer).ok());
    EXPECT_EQ(answer.result, kResultBusy);
    EXPECT_EQ(answer.version, protocol::kOldestVersion);
    bodies.push_back(body);
  }
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_TRUE(Ask(client, ReadPlu()).ok());
}

// A client that closes its connection and opens the next one at once, as PluReport does, finds
// its place again though no connection keeps the scale waiting.
TEST(ServerLimits, AClientThatReconnectsAtOnceGetsItsPlaceBack) {
  ServerLimits limits;
  limits.max_connections = 2;
  RunningServer server(limits);
  TcpSocket other = server.Connect(true);
  for (int i = 0; i < 20; ++i) {
    TcpSocket client = server.Connect(false);
    ASSERT_EQ(Handshake(client), kResultOk) << "reconnection " << i;
    ASSERT_TRUE(Ask(client, ReadPlu()).ok());
  }
  EXPECT_TRUE(Ask(other, ReadPlu()).ok());
  const std::string log = server.Stop();
  EXPECT_EQ(log.find("the scale is busy"), std::string::npos) << log;
}

// 256 reads of a PLU with two texts at their longest, sent at once, come back whole and in
// order, though their answers fill two dozen batches.
TEST(ServerLimits, ABurstOfLongReadsIsAnsweredWholeAndInOrder) {
  RunningServer server(ServerLimits{});
  Memory memory;
  PluRecord& plu = memory.plus[1];
  const std::u16string longest(kMaxFieldText, u'語');
  plu.name[0] = plu.ingredient[10] = longest;
  server.Seed(memory);
  TcpSocket client = server.Connect(true);
  std::string burst, frame;
  for (uint32_t i = 1; i <= 256; ++i) {
    protocol::Request request = ReadPlu();
    request.sequence = i;
    protocol::EncodeRequest(request, &frame);
    burst += frame;
  }
  ASSERT_TRUE(client.SendAll(burst, DeadlineAfter(2000)).ok());
  for (uint32_t i = 1; i <= 256; ++i) {
    std::string body;
    ASSERT_TRUE(protocol::ReadFrame(client, DeadlineAfter(5000), &body).ok()) << i;
    protocol::Answer answer;
    ASSERT_TRUE(protocol::DecodeAnswer(body, &answer).ok());
    ASSERT_EQ(answer.sequence, i);
    ASSERT_TRUE(answer.delivered);
    ASSERT_EQ(answer.plu, plu);
  }
}

TEST(ConnectionState, OnlyAConnectionThatWaitsAsLookedAtIsTakenBack) {
  using Activity = ConnectionState::Activity;
  ConnectionState state;
  ASSERT_TRUE(state.Set(Activity::kServing));
  EXPECT_FALSE(state.TakeBack(state.Look())) << "serving";
  ASSERT_TRUE(state.Set(Activity::kAwaitingRequest));
  const ConnectionState::Seen idle = state.Look();
  EXPECT_EQ(idle.activity, Activity::kAwaitingRequest);
  ASSERT_TRUE(state.Set(Activity::kAwaitingFrame, idle.since + std::chrono::seconds(1)));
  EXPECT_FALSE(state.TakeBack(idle)) << "it moved on since it was looked at";
  EXPECT_TRUE(state.TakeBack(state.Look()));
  EXPECT_TRUE(state.Look().taken_back);
  EXPECT_EQ(state.Look().activity, Activity::kAwaitingFrame);
  EXPECT_FALSE(state.Set(Activity::kServing));
  EXPECT_FALSE(state.TakeBack(state.Look()));
}

}  // namespace
}  // namespace velk::sim
