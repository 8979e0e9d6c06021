// The run's scale link as a component: which link a run used, and a named component that cannot
// be created. The link a run is meant to use is the one VELKSM_EXPECT_LINK names when the test
// scripts run these tests through a component; otherwise the plug-in VELKSM_COMPONENT names, or
// the built-in link.
#include <gtest/gtest.h>

#include <cstdlib>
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
  auto simulator = SimulatorProcess::Start({}, &error);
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

TEST(LinkComponent, ANamedComponentThatCannotBeCreatedTakesTheConnectionFailurePath) {
  TempDir dir;
  dir.Write("VelkCons.ini", "");
  const std::string missing = PathSeenByVelkCons(dir.File("missing-driver"));
  ProcessResult run = RunProcess(VelkConsCommand({"127.0.0.1"}),
                                 {{"VELKSM_COMPONENT", missing}, {"VELKSM_PORT", "1"}}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n");
  const std::string line = "VelkCons.exe: cannot create the scale link: the scale-link component " +
                           missing + " cannot be loaded: ";
  EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  // One line naming it, then the box of a scale that cannot be reached.
  const std::string box = std::string(72, '=') +
                          "\nVelkCons\nОшибка! Невозможно подключиться к весам! Завершение "
                          "приложения!\n" +
                          std::string(72, '=') + "\n";
  EXPECT_EQ(run.err.find('\n'), run.err.size() - box.size() - 1) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - box.size()), box);
}

}  // namespace
}  // namespace velk
