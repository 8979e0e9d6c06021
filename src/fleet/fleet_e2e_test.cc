// velkfleet end to end: the real VelkCons against a fleet of simulated scales on loopback, some
// of which refuse writes, drop the connection, stay silent or are not there at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kGood = 16;
constexpr int kPlus = 8;

// PLU n stands on line n, which is why the expected messages name the same number for the line and
// the PLU.
std::string PluFile() {
  std::string text;
  for (int plu = 1; plu <= kPlus; ++plu) {
    text += std::to_string(plu) + ";PLU " + std::to_string(plu) + ";1.00;0;3;\r\n";
  }
  return text;
}

// Each scale's ini lies in its own folder, so "..\" leads to the one plufile.txt that all the
// scales share.
constexpr char kUploadIni[] = "[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\plufile.txt\r\n";
constexpr char kReportAndUploadIni[] =
    "[Reports]\r\nDoIt=Yes\r\n[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\plufile.txt\r\n";

// A failed start is recorded but does not stop the test here: the caller gets null and must check
// it before asking for a port.
std::unique_ptr<SimulatorProcess> Serve(const SimulatorOptions& options) {
  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  error = SimulatorProcess::Start(options, &sim).Message();
  EXPECT_NE(sim, nullptr) << error;
  return sim;
}

// A loopback port that nothing listens on.
uint16_t DeadPort() {
  // Port 0 lets the system pick a free port. The listener lives only until this function returns,
  // so nobody is listening by the time velkfleet tries the port.
  TcpListener listener;
  std::string error;
  EXPECT_TRUE(listener.Listen("127.0.0.1", 0).ok());
  return listener.port();
}

Json Dump(const std::string& db) {
  // With exceptions turned off in the parse below, output that is not JSON gives a discarded value
  // instead of a throw.
  ProcessResult dump = RunProcess({VELKSCALE_BINARY, "dump", "--db", db}, {}, "");
  EXPECT_EQ(dump.status, 0) << dump.err;
  return Json::parse(dump.out, nullptr, false);
}

std::vector<int> PlusIn(const std::string& db) {
  std::vector<int> numbers;
  // The dump is kept in a variable because the loop walks a reference into it; a temporary would
  // be gone before the first step.
  const Json memory = Dump(db);
  for (const Json& plu : memory["plus"]) numbers.push_back(plu["number"]);
  return numbers;
}

TEST(FleetEndToEnd, TwentyScalesSomeFailingGiveTheRightTableJsonAndMemories) {
  TempDir dir;
  dir.Write("plufile.txt", PluFile());
  // The good scales start with the sample totals, so that each run writes its own report.
  for (int i = 1; i <= kGood; ++i) {
    // The numbered names go with good.db and the count of 16 given to Serve: the memories are read
    // back from good-1.db to good-16.db at the end.
    const std::string db = dir.File("good-" + std::to_string(i) + ".db");
    ASSERT_EQ(RunProcess({VELKSCALE_BINARY, "load", "--db", db,
                          std::string(VELK_SOURCE_DIR) + "/examples/totals.json"},
                         {}, "")
                  .status,
              0);
  }
  auto good = Serve({dir.File("good.db"), {"--quiet"}, kGood});
  // Both of these scales refuse PLU 8 with result -1 and take the other seven, so each is expected
  // to show 7 written and 1 failed.
  auto refusing = Serve({dir.File("refusing.db"), {"--quiet", "--fault", "WritePLU:8=-1"}, 2});
  auto silent = Serve({":memory:", {"--quiet", "--fault", "delay=60000"}, 1});
  // The handshake and two writes pass; the connection goes with the third write.
  auto dropping = Serve({dir.File("dropping.db"), {"--quiet", "--fault", "drop=4"}, 1});
  // This has to be an ASSERT: the ports are read through these pointers right below.
  ASSERT_TRUE(good && refusing && silent && dropping);

  std::string fleet = "# the test fleet\r\n";
  // The port is given but the folder field stays empty, so velkfleet uses the folder named like
  // the scale beside fleet.txt. That folder is made here, with the scale's ini in it.
  auto add = [&](const std::string& name, uint16_t port, const char* ini) {
    fleet += name + ";127.0.0.1;" + std::to_string(port) + ";;\r\n";
    fs::create_directory(dir.File(name));
    dir.Write(name + "/VelkCons.ini", ini);
  };
  for (int i = 0; i < kGood; ++i) {
    // Here i counts from 0, so i < 9 pads good01 to good09; the later loops count from 1 and test
    // i < 10 for the same names.
    add("good" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1), good->ports()[i],
        kReportAndUploadIni);
  }
  add("refusing1", refusing->ports()[0], kUploadIni);
  add("refusing2", refusing->ports()[1], kUploadIni);
  add("silent", silent->port(), kUploadIni);
  add("dropping", dropping->port(), kUploadIni);
  add("absent", DeadPort(), kUploadIni);
  dir.Write("fleet.txt", fleet);

  // The link waits longer than the fleet's time limit, so that the silent scale is timed out by
  // velkfleet, not given up by VelkCons.
  ProcessResult run =
      RunProcess(VelkfleetCommand({"-j", "21", "--timeout", "4", "--json", "result.json",
                                   "--status-page", "status.html", "fleet.txt"}),
                 {{"VELKSM_TIMEOUT_MS", "20000"}}, dir.path(), 60000);
  // A scale that is not ok makes the exit status 1, yet standard error stays empty: the reasons
  // are part of the report on standard output.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::string want =
      "scale      host       result       PLUs  failed  ingred  totals  cmd38  seconds\n";
  for (int i = 1; i <= kGood; ++i) {
    want += "good" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
            "     127.0.0.1  ok              8       0       -       5  yes        S\n";
  }
  // The sums follow from the rows: 16 * 8 + 7 + 7 + 2 = 144 PLUs written, 1 + 1 + 6 = 8 failed,
  // and 16 * 5 = 80 totals lines. The silent and absent scales have no counts and add nothing.
  want +=
      "refusing1  127.0.0.1  failed          7       1       -       -  -          S\n"
      "refusing2  127.0.0.1  failed          7       1       -       -  -          S\n"
      "silent     127.0.0.1  timed out       -       -       -       -  -          S\n"
      "dropping   127.0.0.1  failed          2       6       -       -  -          S\n"
      "absent     127.0.0.1  unreachable     -       -       -       -  -          S\n"
      "21 scales: 16 ok, 3 failed, 1 unreachable, 1 timed out; PLUs 144 written, 8 failed; "
      "0 ingredient lines; 80 totals lines; S s\n"
      "refusing1: PLUData failed: ..\\plufile.txt line 8: writing PLU 8 into the scale failed "
      "(status 0x00000000, result -1: refused by the scale)\n"
      "refusing2: PLUData failed: ..\\plufile.txt line 8: writing PLU 8 into the scale failed "
      "(status 0x00000000, result -1: refused by the scale)\n"
      "silent: ran past the time limit\n"
      "dropping: PLUData failed: ..\\plufile.txt line 3: writing PLU 3 into the scale failed "
      "(status 0x80040212, result -102: connection lost: the scale closed the connection)\n"
      "absent: could not connect: Connection refused\n"
      "output: " +
      PathSeenByVelkfleet(dir.path() + "/<scale>/") +
      "velkcons.{out,err,summary.json}; this run's also as velkcons-STAMP.out, "
      "velkcons-STAMP.err, velkcons.summary-STAMP.json\n";
  // Times differ from run to run, so they are masked before the comparison. A number with one
  // decimal before a line end or " s" becomes S, and a stamp such as 2026-12-22T013000Z becomes
  // STAMP.
  EXPECT_EQ(
      std::regex_replace(std::regex_replace(run.out, std::regex("[0-9]+\\.[0-9](\n| s\n)"), "S$1"),
                         std::regex("[-0-9]{10}T[0-9]{6}Z"), "STAMP"),
      want);

  Json json = Json::parse(dir.Read("result.json"));
  EXPECT_EQ(json["totals"]["ok"], kGood);
  // Rows keep the order of the fleet file: 0 to 15 are the good scales, 16 and 17 refusing, 18
  // silent, 19 dropping and 20 absent. Moving an add() call above shifts the indexes used below.
  ASSERT_EQ(json["scales"].size(), 21u);
  EXPECT_EQ(json["scales"][16]["reason"],
            "PLUData failed: ..\\plufile.txt line 8: writing PLU 8 into the scale failed (status "
            "0x00000000, result -1: refused by the scale)");
  EXPECT_EQ(json["scales"][16]["summary"]["sections"][2]["failed_records"][0]["plu"], 8);
  EXPECT_EQ(json["scales"][18]["reason"], "ran past the time limit");
  EXPECT_EQ(json["scales"][20]["reason"], "could not connect: Connection refused");
  EXPECT_EQ(json["scales"][20]["summary"]["connected"], false);

  // The page is made from the results alone: this build's velkfleet makes the same bytes of them
  // (under Wine: the Windows program's page equals the Linux one's).
  const std::string page = dir.Read("status.html");
  EXPECT_NE(page.find("<li class=\"count-f\">3 failed</li><li class=\"count-t\">1 timed out</li>"
                      "<li class=\"count-u\">1 unreachable</li><li class=\"count-o\">16 ok</li>"),
            std::string::npos);
  ProcessResult again =
      RunProcess({VELKFLEET_BINARY, "--status-from", "result.json", "--status-page", "again.html"},
                 {}, dir.path());
  EXPECT_EQ(again.status, 0) << again.err;
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both pages.
  EXPECT_TRUE(page == dir.Read("again.html")) << "the two pages differ";

  // The simulators whose databases are read below are stopped first. The silent one runs on
  // :memory: and leaves no file to check.
  good->Stop();
  refusing->Stop();
  dropping->Stop();
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 1; i <= kGood; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PlusIn(dir.File("good-" + std::to_string(i) + ".db")), all);
    const std::string folder = "good" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    const std::string report = dir.Read(folder + "/plureport.txt");
    // The report has five lines, as many as the totals lines the table counts for each good scale.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 5)
        << "each scale's report in its own folder";
    EXPECT_NE(dir.Read(folder + "/velkcons.out").find("VelkCons.exe - end"), std::string::npos);
  }
  // PLU 8 was refused, so the memory must hold exactly the seven before it.
  EXPECT_EQ(PlusIn(dir.File("refusing-1.db")), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(PlusIn(dir.File("refusing-2.db")), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // The connection went with the third write, so only the first two PLUs arrived.
  EXPECT_EQ(PlusIn(dir.File("dropping.db")), (std::vector<int>{1, 2}));
  // The ini for the failing scales has no [Reports] section, so no report may appear in their
  // folders.
  EXPECT_FALSE(fs::exists(dir.File("refusing1/plureport.txt")));
}

}  // namespace
}  // namespace velk::fleet
