// The server's limits on its connections: the handshake bound, the idle bound, and places made
// for new clients by the connections idle longest. A server with small limits runs in the test
// process.
#include "sim/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "sim/store.h"

namespace velk::sim {
namespace {

// Sends `request` and reads its answer: kOk when it came.
protocol::FrameStatus Ask(TcpSocket& socket, const protocol::Request& request) {
  std::string frame, body, error;
  EXPECT_TRUE(protocol::EncodeRequest(request, &frame, &error));
  socket.SendAll(frame, DeadlineAfter(2000), &error);
  return protocol::ReadFrame(socket, DeadlineAfter(5000), &body, &error);
}

// A server on a free loopback port in a thread of its own. Its log can be read once it stopped.
class RunningServer {
 public:
  explicit RunningServer(const ServerLimits& limits) {
    std::string error;
    store_ = Store::Open(":memory:", &error);
    service_ = std::make_unique<ScaleService>(*store_, faults_, log_);
    server_ = std::make_unique<Server>(*service_, faults_, log_, limits);
    listening_ = server_->Listen("127.0.0.1", 0, &error);
    EXPECT_TRUE(listening_) << error;
    if (listening_) thread_ = std::thread([this] { server_->Run(stop_); });
  }
  ~RunningServer() { Stop(); }

  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return log_text_.str();
  }

  // A connection, greeted when `greet`.
  TcpSocket Connect(bool greet) {
    TcpSocket socket;
    std::string error;
    EXPECT_EQ(socket.Connect("127.0.0.1", server_->port(), DeadlineAfter(2000), &error),
              IoStatus::kOk)
        << error;
    if (greet) {
      EXPECT_EQ(Ask(socket, protocol::Request{}), protocol::FrameStatus::kOk);
    }
    return socket;
  }

 private:
  std::ostringstream log_text_;
  Log log_{log_text_, false};
  Faults faults_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ScaleService> service_;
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
protocol::FrameStatus WaitForClose(TcpSocket& socket) {
  std::string body, error;
  return protocol::ReadFrame(socket, DeadlineAfter(5000), &body, &error);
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
    ASSERT_EQ(Ask(busy, ReadPlu()), protocol::FrameStatus::kOk) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(WaitForClose(silent), protocol::FrameStatus::kClosed);
  EXPECT_EQ(WaitForClose(greeted), protocol::FrameStatus::kClosed);
  const std::string log = server.Stop();
  EXPECT_NE(log.find("dropped: no handshake within 300 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("dropped: idle for 500 ms"), std::string::npos) << log;
}

TEST(ServerLimits, TheConnectionIdleLongestMakesRoomForANewClient) {
  ServerLimits limits;
  limits.max_connections = 3;
  RunningServer server(limits);
  std::vector<TcpSocket> idle;
  idle.push_back(server.Connect(false));
  idle.push_back(server.Connect(true));
  idle.push_back(server.Connect(true));
  TcpSocket client = server.Connect(true);
  EXPECT_EQ(Ask(client, ReadPlu()), protocol::FrameStatus::kOk);
  EXPECT_EQ(WaitForClose(idle[0]), protocol::FrameStatus::kClosed);
  EXPECT_EQ(Ask(idle[1], ReadPlu()), protocol::FrameStatus::kOk);
  EXPECT_EQ(Ask(idle[2], ReadPlu()), protocol::FrameStatus::kOk);
  const std::string log = server.Stop();
  EXPECT_NE(log.find("to make room for a new client"), std::string::npos) << log;
  EXPECT_EQ(log.find("too many connections"), std::string::npos) << log;
}

TEST(ConnectionState, OnlyAnIdleConnectionIsTakenBack) {
  ConnectionState serving;
  ASSERT_TRUE(serving.BeginRequest());
  EXPECT_FALSE(serving.idle_since());
  EXPECT_FALSE(serving.TakeBack());
  serving.EndRequest();
  EXPECT_TRUE(serving.idle_since());
  EXPECT_TRUE(serving.TakeBack());
  EXPECT_TRUE(serving.taken_back());
  EXPECT_FALSE(serving.BeginRequest());
  EXPECT_FALSE(serving.TakeBack());
}

}  // namespace
}  // namespace velk::sim
