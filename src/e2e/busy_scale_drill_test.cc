// Drill of a busy simulator: every place held by clients that upload one PLU at a time, with
// short pauses between their requests. A newcomer must be told that the scale is busy, and
// VelkCons says so and runs no section; no upload may be cut to make room for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

constexpr int kUploaders = 32;

// Sends `request` and reads its answer; false when there was none.
bool Ask(TcpSocket& socket, const protocol::Request& request) {
  std::string frame, body;
  protocol::EncodeRequest(request, &frame);
  protocol::Answer answer;
  return socket.SendAll(frame, DeadlineAfter(2000)).ok() &&
         protocol::ReadFrame(socket, DeadlineAfter(2000), &body).ok() &&
         protocol::DecodeAnswer(body, &answer).ok() && answer.result == kResultOk;
}

TEST(BusyScaleDrill, ANewcomerIsToldTheScaleIsBusyAndNoUploadIsCut) {
  DrillScale scale;
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  std::vector<TcpSocket> uploaders(kUploaders);
  for (TcpSocket& socket : uploaders) {
    ASSERT_TRUE(socket.Connect("127.0.0.1", scale.port(), DeadlineAfter(2000)).ok());
    ASSERT_TRUE(Ask(socket, protocol::Request{}));
  }
  std::atomic<bool> done{false};
  std::vector<int> written(kUploaders, 0);
  std::vector<bool> cut(kUploaders, false);
  std::thread upload([&] {
    for (uint32_t round = 1; round <= 1000 && !done; ++round) {
      for (int i = 0; i < kUploaders; ++i) {
        if (cut[i]) continue;
        protocol::Request write;
        write.op = protocol::Op::kWritePlu;
        write.sequence = round;
        write.number = i * 1000 + static_cast<int32_t>(round);
        write.plu.name[0] = u"PLU";
        cut[i] = !Ask(uploaders[i], write);
        written[i] += !cut[i];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  TempDir dir;
  dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  dir.Write("plufile.txt", "90001;Bread;1.20;0;3;\r\n");
  const ProcessResult refused = RunVelkCons(dir.path(), scale.port_text());
  done = true;
  upload.join();
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n");
  EXPECT_NE(refused.err.find("VelkCons.exe: cannot connect to the scale at 127.0.0.1:" +
                             scale.port_text() + ": the scale is busy"),
            std::string::npos)
      << refused.err;
  for (int i = 0; i < kUploaders; ++i) {
    EXPECT_FALSE(cut[i]) << "uploader " << i << " was cut after " << written[i] << " PLUs";
  }

  // Once the uploads are over, the same run is served.
  uploaders.clear();
  const ProcessResult served = RunVelkCons(dir.path(), scale.port_text());
  EXPECT_NE(served.out.find("VelkCons.exe - end"), std::string::npos) << served.err;
  const std::string log = scale.process().log();
  EXPECT_NE(log.find(": the scale is busy, all 32 places are in use"), std::string::npos) << log;
  EXPECT_EQ(log.find("to make room for a new client"), std::string::npos) << log;
  scale.Stop();
  size_t stored = 0;
  for (int count : written) stored += static_cast<size_t>(count);
  EXPECT_EQ(scale.Memory().at("plus").size(), stored + 1);
}

}  // namespace
}  // namespace velk
