// Drill of the simulator's places: more idle connections than it serves at once, some that never
// send the handshake and some that stop right after it, held open while a real VelkCons run
// uploads PLUs and downloads the totals. Idle connections must not keep the run out once they
// have kept the simulator waiting for their handshake past the bound for it.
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

using nlohmann::json;

// Above the 32 connections the simulator serves at once.
constexpr int kIdleConnections = 40;
// Past the while after which a connection that owes its handshake gives up its place.
constexpr auto kStalled = std::chrono::milliseconds(1200);

TEST(IdleConnectionsDrill, ARealRunSucceedsWhileIdleConnectionsHoldEveryPlace) {
  DrillScale scale(R"({"totals": [{"plu": 5, "values": [["2", "1.000", "9.90"]]}]})");
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  std::vector<TcpSocket> idle(kIdleConnections);
  for (size_t i = 0; i < idle.size(); ++i) {
    ASSERT_TRUE(idle[i].Connect("127.0.0.1", scale.port(), DeadlineAfter(2000)).ok());
    if (i % 2 == 1) continue;
    std::string hello, body;
    protocol::EncodeRequest(protocol::Request{}, &hello);
    idle[i].SendAll(hello, DeadlineAfter(2000));
    // Those past the limit are told that the scale is busy.
    protocol::ReadFrame(idle[i], DeadlineAfter(2000), &body);
  }
  std::this_thread::sleep_for(kStalled);

  TempDir dir;
  dir.Write("VelkCons.ini",
            "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n"
            "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  dir.Write("plufile.txt", "1;Bread;1.20;0;3;\r\n2;Milk;0.90;0;5;\r\n");
  const ProcessResult run = RunVelkCons(dir.path(), scale.port_text());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("VelkCons.exe - end"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("VelkCons.exe - error"), std::string::npos) << run.out;
  EXPECT_NE(dir.Read("plureport.txt").find("9.90"), std::string::npos);

  const std::string log = scale.process().log();
  EXPECT_NE(log.find("to make room for a new client"), std::string::npos) << log;
  EXPECT_EQ(log.find("too many connections"), std::string::npos) << log;
  scale.Stop();
  const json memory = scale.Memory();
  EXPECT_EQ(memory.at("plus").size(), 2u) << memory.dump();
  EXPECT_EQ(memory.at("totals").size(), 0u) << memory.dump();
}

}  // namespace
}  // namespace velk
