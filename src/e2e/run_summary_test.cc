// VELKCONS_SUMMARY from outside: a run that is ended by a signal never leaves the previous run's
// summary to be read as its own, and a summary path that names a file of the run is refused
// before the scale is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the real loader against a simulated scale and checks the JSON file it writes at the path in
// VELKCONS_SUMMARY. The first test puts a stale summary in place, waits until the upload is under
// way, ends the loader with a signal and reads what the file then says. The second aims the
// summary at files the run itself uses and expects exit status 2 with those files unchanged. The
// first makes a new folder and simulator for each signal, while the second keeps one of each for
// its whole table, so the checks of the log and the scale memory after the loop cover every
// refusal.
constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";

// What the previous run left: a complete run of 20 PLUs.
constexpr char kOldSummary[] =
    R"({"host": "127.0.0.1", "connected": true, "state": "ended", "exit_status": 0,
        "sections": [{"name": "PLUData", "ran": true, "failed": false, "written": 20}]})";

TEST(RunSummary, ARunEndedByASignalLeavesNoSummaryOfAnotherRun) {
  struct Row {
    const char* label;
    void (ChildProcess::*end)();
    int signal;
    const char* state;
    bool connected;  // the summary says so: an interrupted run says how far it came
  };
  // SIGTERM and SIGINT can be handled, so the loader can still record how far it came. SIGKILL
  // cannot, so the file shows what was written earlier in the run: "running", with the connection
  // not yet recorded.
  const Row rows[] = {
      {"SIGTERM", &ChildProcess::Terminate, SIGTERM, "interrupted", true},
      {"SIGINT", &ChildProcess::Interrupt, SIGINT, "interrupted", true},
      {"SIGKILL", &ChildProcess::Kill, SIGKILL, "running", false},
  };
  std::string plus;
  for (int plu = 1; plu <= 20; ++plu) plus += std::to_string(plu) + ";PLU;1.00;0;3;\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A Windows program under Wine gets no console event from a POSIX signal.
    if (row.signal != SIGKILL && VelkConsRunsUnderWine()) continue;
    TempDir dir;
    dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\n");
    dir.Write("plufile.txt", plus);
    dir.Write("summary.json", kOldSummary);
    std::string error;
    // Each answer waits, so that the run is in the middle of its upload when it is ended.
    std::unique_ptr<SimulatorProcess> simulator;
    error = SimulatorProcess::Start({":memory:", {"--fault", "delay=500"}}, &simulator).Message();
    ASSERT_NE(simulator, nullptr) << error;
    const std::vector<std::string> command = VelkConsCommand({"127.0.0.1"});
    ChildSpec spec;
    spec.program = command[0];
    spec.args.assign(command.begin() + 1, command.end());
    spec.work_dir = dir.path();
    // With one request in flight and 500 ms for each answer, 20 writes take about 10 seconds, so a
    // signal sent at the start of the section lands well before the upload can finish.
    spec.env = {{"VELKSM_PORT", simulator->port_text()},
                {"VELKCONS_SUMMARY", dir.File("summary.json")},
                {"VELKSM_WINDOW", "1"}};
    std::unique_ptr<ChildProcess> run;
    error = ChildProcess::Start(spec, &run).Message();
    ASSERT_NE(run, nullptr) << error;
    // A section starts only once the scale is connected, so waiting for this line is what makes
    // connected = true a fair expectation for the handled signals.
    ASSERT_TRUE(WaitUntil([&] {
      return run->Output().find("PLUData section is executing") != std::string::npos;
    })) << run->Errors();
    (run.get()->*row.end)();
    std::optional<ChildExit> exit =
        run->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(exit.has_value());
    // Handling the signal and then exiting with a status of its own would not pass: the process
    // must be reported as ended by that very signal.
    EXPECT_TRUE(exit->signalled) << "ends as the signal ends it";
    EXPECT_EQ(exit->code, row.signal);

    // Parsing without exceptions turns a half-written file into a value that is no object, so the
    // next check fails and prints the text.
    const json summary = json::parse(dir.Read("summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << dir.Read("summary.json");
    EXPECT_EQ(summary.at("state"), row.state);
    // The stale summary holds 0 here, so null also proves that the file was replaced.
    EXPECT_TRUE(summary.at("exit_status").is_null());
    EXPECT_EQ(summary.at("host"), "127.0.0.1");
    EXPECT_EQ(summary.at("connected"), row.connected);
    for (const std::string& name : dir.Entries()) {
      EXPECT_NE(name.rfind(".summary.json.tmp.", 0), 0u) << "a temporary left behind: " << name;
    }
  }
}

// Put over the report, the summary would take the place of the totals the scale has cleared.
TEST(RunSummary, APathThatNamesAFileOfTheRunIsRefusedBeforeTheScaleIsTouched) {
  TempDir dir;
  // One total makes an unwanted report run visible: a completed download sends command 38, which
  // clears the totals and would show in the dump.
  dir.Write("totals.json", R"({"totals": [{"plu": 1, "ean": "2500001", "mg": "1"}]})");
  ASSERT_EQ(
      RunProcess({VELKSCALE_BINARY, "load", "--db", dir.File("sim.db"), dir.File("totals.json")},
                 {}, "")
          .status,
      0);
  std::string error;
  std::unique_ptr<SimulatorProcess> simulator;
  error = SimulatorProcess::Start({dir.File("sim.db"), {}}, &simulator).Message();
  ASSERT_NE(simulator, nullptr) << error;
  fs::create_directory(dir.File("shop"));
  fs::create_directory(dir.File("shop/sub"));
  const std::string shop = dir.File("shop");
  WriteFileBytes(shop + "/VelkCons.ini",
                 "[Reports]\r\nDoIt=Yes\r\n[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\plufile.txt\r\n");
  WriteFileBytes(shop + "/plureport.txt", "the last report\r\n");
  dir.Write("plufile.txt", "1;PLU;1.00;0;3;\r\n");
  // The link shares no name with the PLU file, so only comparing what the paths resolve to can
  // catch it.
  fs::create_symlink(dir.File("plufile.txt"), shop + "/linked.json");
  struct Row {
    const char* label;
    std::string summary;
    std::string trace;
    std::string what;
    // Relative to the shop folder; for the link it is the target, since the message names the
    // run's file and not the path given.
    std::string file;
  };
  const Row rows[] = {
      {"the report", "plureport.txt", "", "the report file", "plureport.txt"},
      {"the report through ..", shop + "/sub/../plureport.txt", "", "the report file",
       "plureport.txt"},
      {"a link to the PLU file", "linked.json", "", "the PLU file", "../plufile.txt"},
      {"the trace", "trace.txt", "trace.txt", "the trace file", "trace.txt"},
      {"the configuration", "VelkCons.ini", "", "the configuration file", "VelkCons.ini"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::map<std::string, std::string> env = {{"VELKSM_PORT", simulator->port_text()},
                                              {"VELKCONS_SUMMARY", row.summary}};
    // Set only for the row that needs it, so the other rows run with no trace variable from the
    // test.
    if (!row.trace.empty()) env["VELKSM_TRACE"] = row.trace;
    const ProcessResult run = RunProcess(VelkConsCommand({"127.0.0.1"}), env, shop);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "VelkCons.exe: VELKCONS_SUMMARY names " + row.what + " of this run (" +
                           PathSeenByVelkCons(shop + "/" + row.file) + "); nothing was done.\n");
    EXPECT_EQ(ReadFileBytes(shop + "/plureport.txt"), "the last report\r\n");
    EXPECT_EQ(ReadFileBytes(dir.File("plufile.txt")), "1;PLU;1.00;0;3;\r\n");
  }
  EXPECT_FALSE(simulator->LogHas("connection", 0)) << simulator->log();
  simulator->Stop();
  const ProcessResult dump =
      RunProcess({VELKSCALE_BINARY, "dump", "--db", dir.File("sim.db")}, {}, "");
  const json memory = json::parse(dump.out, nullptr, false);
  EXPECT_EQ(memory.at("totals").size(), 1u) << "the scale keeps its totals";
  EXPECT_EQ(memory.at("commands"), json::array());
}

}  // namespace
}  // namespace velk
