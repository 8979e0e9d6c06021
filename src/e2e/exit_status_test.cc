// The exit statuses of the real VelkCons binary: the default ones that scripts rely on, and those
// of VELKCONS_EXIT=strict, which tell apart a scale out of reach, a failed section, a stop and a
// run with nothing to do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

TEST(ExitStatusTest, StrictModeTellsTheEndsApart) {
  struct Case {
    std::string name;
    std::string errors;  // the Errors policy of [PLU_Data]; empty for no scale at the port
    int strict;
    std::string config = "";  // VelkCons.ini, when not the one made of `errors`
  };
  const Case cases[] = {
      {"complete", "Continue", 0},
      {"unreachable", "", 4},
      {"a section failed", "Continue", 5},
      {"stopped", "Stop", 6},
      {"no VelkCons.ini", "Continue", 7, "none"},
      {"every section off", "Continue", 7, "[PLU_Data]\r\nDoIt=yes\r\n[Reports]\r\nDoIt=No\r\n"},
  };
  std::string error;
  std::unique_ptr<SimulatorProcess> simulator;
  error = SimulatorProcess::Start({":memory:", {"--fault", "WritePLU:8=-1"}}, &simulator).Message();
  ASSERT_NE(simulator, nullptr) << error;
  TcpListener nobody;
  ASSERT_TRUE(nobody.Listen("127.0.0.1", 0).ok());
  const std::string closed_port = std::to_string(nobody.port());
  nobody.Close();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.config.empty()) {
      dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\nErrors=" + c.errors + "\r\n");
    } else if (c.config != "none") {
      dir.Write("VelkCons.ini", c.config);
    }
    dir.Write("plufile.txt", c.name == "complete" ? "7;Bread;1.20;0;-1;\r\n"
                                                  : "7;Bread;1.20;0;-1;\r\n8;Milk;0.99;0;-1;\r\n");
    const std::string port = c.errors.empty() ? closed_port : simulator->port_text();
    for (const std::string mode : {"", "strict"}) {
      const ProcessResult run = RunProcess(
          VelkConsCommand({"127.0.0.1"}),
          {{"VELKSM_PORT", port}, {"VELKSM_TIMEOUT_MS", "2000"}, {"VELKCONS_EXIT", mode}},
          dir.path());
      EXPECT_EQ(run.status, mode.empty() ? 0 : c.strict) << mode << "\n" << run.err;
    }
  }
}

}  // namespace
}  // namespace velk
