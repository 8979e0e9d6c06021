// The run's scale link as a component: which link a run used, and a named component that cannot
// be created. The link a run is meant to use is the one VELKSM_EXPECT_LINK names when the test
// scripts run these tests through a component; otherwise the plug-in VELKSM_COMPONENT names, or
// the built-in link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

std::string ExpectedLink() {
  if (const char* expected = std::getenv("VELKSM_EXPECT_LINK")) return expected;
  if (const char* component = std::getenv("VELKSM_COMPONENT")) {
    return std::string("plug-in ") + component;
  }
  return "built-in TVelkSM";
}

TEST(LinkComponent, TheTraceAndTheSummaryNameTheLinkOfTheRun) {
  std::string error;
  std::unique_ptr<SimulatorProcess> simulator;
  error = SimulatorProcess::Start({}, &simulator).Message();
  ASSERT_NE(simulator, nullptr) << error;
  TempDir dir;
  dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\n");
  dir.Write("plufile.txt", "7;Bread;1.20;0;-1;\r\n");
  ProcessResult run = RunProcess(VelkConsCommand({"127.0.0.1"}),
                                 {{"VELKSM_PORT", simulator->port_text()},
                                  {"VELKSM_TRACE", "trace.txt"},
                                  {"VELKCONS_SUMMARY", "summary.json"}},
                                 dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string trace = dir.Read("trace.txt");
  EXPECT_EQ(trace.substr(0, trace.find('\n')), "# link: " + ExpectedLink());
  EXPECT_NE(trace.find("WritePLU(7) = 0 -> 0\n"), std::string::npos) << trace;
  const nlohmann::json summary = nlohmann::json::parse(dir.Read("summary.json"), nullptr, false);
  EXPECT_EQ(summary["link"], ExpectedLink());
}

// A component that cannot be created, or that would crash or hang the loader, or that lies in
// the working directory: one line naming it, then the box of a scale that cannot be reached, and
// a summary that says the run ended.
TEST(LinkComponent, ANamedComponentThatCannotBeCreatedTakesTheConnectionFailurePath) {
  TempDir dir;
  dir.Write("VelkCons.ini", "");
  std::filesystem::create_directory(dir.File("drivers"));
  dir.Write("drivers/libdriver.so", "");
  std::string head(700, '\0');
  std::ifstream(VELKSM_PLUGIN, std::ios::binary).read(head.data(), 700);
  dir.Write("truncated.so", head);
  ASSERT_EQ(mkfifo(dir.File("fifo.so").c_str(), 0600), 0);
  struct Case {
    std::string component;
    std::string why;
    bool posix_only;
  };
  const Case cases[] = {
      {PathSeenByVelkCons(dir.File("missing-driver")), " cannot be loaded: ", false},
      {"drivers/libdriver.so", " cannot be loaded: a relative path is not taken", false},
      {dir.File("truncated.so"), " cannot be loaded: it is cut short or damaged", true},
      {dir.File("fifo.so"), " cannot be loaded: it is not a regular file", true},
      {THROWING_PLUGIN, ": VelkSMCreateLink threw an exception", true},
  };
  const std::string box = std::string(72, '=') +
                          "\nVelkCons\nОшибка! Невозможно подключиться к весам! Завершение "
                          "приложения!\n" +
                          std::string(72, '=') + "\n";
  for (const Case& c : cases) {
    if (c.posix_only && VelkConsRunsUnderWine()) continue;
    ProcessResult run = RunProcess(
        VelkConsCommand({"127.0.0.1"}),
        {{"VELKSM_COMPONENT", c.component}, {"VELKSM_PORT", "1"}, {"VELKCONS_SUMMARY", "s.json"}},
        dir.path());
    EXPECT_EQ(run.status, 0) << c.component;
    EXPECT_EQ(run.out, "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n");
    const std::string line =
        "VelkCons.exe: cannot create the scale link: the scale-link component " + c.component +
        c.why;
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - box.size() - 1) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(box.size(), run.err.size())), box);
    const nlohmann::json summary = nlohmann::json::parse(dir.Read("s.json"), nullptr, false);
    EXPECT_EQ(summary["state"], "ended") << c.component;
    EXPECT_EQ(summary["connected"], false) << c.component;
  }
}

}  // namespace
}  // namespace velk
