// Drill of the simulator's places against slow requests: as many connections as it serves at
// once each send one request a byte at a time, spread over seconds but inside the bound on a
// frame, while real VelkCons runs come. The runs must be served in places the slow requests give
// up, and the slow requests that keep their places must still be answered.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

// The simulator's places, every one of them held by a slow request.
constexpr int kSlowClients = 32;
constexpr int kRealRuns = 8;
// The 13 bytes of each slow request come one every this long: 6.5 s in all.
constexpr auto kByteEvery = std::chrono::milliseconds(500);
// Past the while after which a connection that owes the rest of a frame gives up its place.
constexpr auto kStalled = std::chrono::milliseconds(1200);

TEST(SlowClientsDrill, RealRunsAreServedWhileSlowRequestsHoldEveryPlace) {
  DrillScale scale(R"({"totals": [{"plu": 5, "values": [["2", "1.000", "9.90"]]}]})");
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  std::string hello, request, error;
  protocol::EncodeRequest(protocol::Request{}, &hello);
  protocol::Request read;
  read.op = protocol::Op::kReadPlu;
  read.sequence = 1;
  read.number = 1;
  protocol::EncodeRequest(read, &request);
  std::vector<TcpSocket> slow(kSlowClients);
  for (TcpSocket& socket : slow) {
    ASSERT_TRUE(socket.Connect("127.0.0.1", scale.port(), DeadlineAfter(2000)).ok());
    std::string body;
    socket.SendAll(hello, DeadlineAfter(2000));
    ASSERT_TRUE(protocol::ReadFrame(socket, DeadlineAfter(2000), &body).ok());
  }
  // A byte of every request in turn, in a thread of its own while the runs go on.
  std::thread trickle([&] {
    for (size_t at = 0; at < request.size(); ++at) {
      if (at > 0) std::this_thread::sleep_for(kByteEvery);
      for (TcpSocket& socket : slow) {
        socket.SendAll(std::string_view(request).substr(at, 1), DeadlineAfter(1000));
      }
    }
  });
  std::this_thread::sleep_for(kStalled);

  std::vector<TempDir> dirs(kRealRuns);
  std::vector<ProcessResult> runs(kRealRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRealRuns; ++i) {
    dirs[i].Write("VelkCons.ini",
                  "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n"
                  "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
    dirs[i].Write("plufile.txt", "1;Bread;1.20;0;3;\r\n2;Milk;0.90;0;5;\r\n");
    // A reconnection may wait a moment for its old place: more than the drills' short timeout.
    threads.emplace_back([&, i] {
      runs[i] = RunVelkCons(dirs[i].path(), scale.port_text(), {{"VELKSM_TIMEOUT_MS", "5000"}});
    });
  }
  for (std::thread& thread : threads) thread.join();
  trickle.join();
  for (int i = 0; i < kRealRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(runs[i].status, 0) << runs[i].err;
    EXPECT_NE(runs[i].out.find("VelkCons.exe - end"), std::string::npos) << runs[i].err;
    EXPECT_EQ(runs[i].out.find("VelkCons.exe - error"), std::string::npos) << runs[i].err;
  }

  // Each slow request either kept its place and is answered, or gave it up to a run.
  int answered = 0, gave_up = 0;
  for (TcpSocket& socket : slow) {
    std::string body;
    const Status status = protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
    answered += status.ok();
    gave_up += status.closed();
  }
  EXPECT_EQ(answered + gave_up, kSlowClients);
  // A run takes at most a place for each of its three connections.
  EXPECT_GE(answered, kSlowClients - 3 * kRealRuns);
  EXPECT_GE(gave_up, 1);
  const std::string log = scale.process().log();
  EXPECT_NE(log.find("dropped: inside a frame for 1000 ms or more"), std::string::npos) << log;
  EXPECT_EQ(log.find("the scale is busy"), std::string::npos) << log;
  scale.Stop();
  EXPECT_EQ(scale.Memory().at("plus").size(), 2u);
  RecordProperty("slow_requests_answered", answered);
}

}  // namespace
}  // namespace velk
