// Report kill drill: VelkCons is killed (SIGKILL, as a crash or a power cut would end it) in the
// middle of a 3,000-PLU totals download, again and again. The previous report must stay whole
// every time and the scale must keep its totals; the run that finally completes leaves the whole
// new report and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/e2e/drill_scale.h"
#include "testing/e2e/fault_proxy.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr int kPlus = 3000;
// The loader is killed once this many totals have been answered.
constexpr int kKillAfter[] = {1, 700, 1400, 2100, 2800};

std::string SeedJson() {
  json seed;
  seed["totals"] = json::array();
  for (int plu = 1; plu <= kPlus; ++plu) {
    seed["totals"].push_back(
        {{"plu", plu}, {"ean", std::to_string(2500000 + plu)}, {"mg", "1"}, {"date", "22.12"}});
  }
  return seed.dump();
}

size_t Temporaries(const TempDir& dir) {
  const std::vector<std::string> names = dir.Entries();
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
    return n.starts_with(".plureport.txt.tmp.");
  }));
}

std::vector<std::string> ArchiveEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("archive"))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(ReportKillDrill, KilledDownloadLeavesThePreviousReportWhole) {
  DrillScale scale(SeedJson());
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  std::string previous;
  for (int i = 0; i < 100; ++i) previous += "old line " + std::to_string(i) + ";\r\n";
  dir.Write("plureport.txt", previous);

  for (int kill_after : kKillAfter) {
    SCOPED_TRACE(kill_after);
    // One PLU a request (VELKSM_WINDOW=1), and the request after the handshake and `kill_after`
    // PLUs is never answered: the loader waits for it far longer than the kill takes, so the
    // kill always lands in the middle of the download, and while no answer is on its way.
    const int stalled = kill_after + 2;
    std::unique_ptr<FaultProxy> proxy;
    const Status started = FaultProxy::Start(scale.port(), stalled, PeerFault::kSilent, &proxy);
    ASSERT_TRUE(started.ok()) << started.Message();
    const ProcessResult run =
        RunProcess(VelkConsCommand({"127.0.0.1"}),
                   {{"VELKSM_PORT", proxy->port_text()},
                    {"VELKSM_TIMEOUT_MS", "60000"},
                    {"VELKSM_WINDOW", "1"}},
                   dir.path(), 120000, [&] { return proxy->requests() >= stalled; });
    ASSERT_TRUE(run.killed) << "the download ended before the kill: " << run.out << run.err;
    proxy.reset();
    EXPECT_EQ(dir.Read("plureport.txt"), previous);
    // The killed run's temporary is the only one: each run removes those of the runs before.
    EXPECT_EQ(Temporaries(dir), 1u);
    EXPECT_EQ(scale.Memory().at("totals").size(), static_cast<size_t>(kPlus));
  }

  const ProcessResult run =
      RunVelkCons(dir.path(), scale.port_text(), {{"VELKSM_TIMEOUT_MS", "5000"}}, 120000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("PluReport section end\n"), std::string::npos) << run.out;
  const std::string report = dir.Read("plureport.txt");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), kPlus);
  EXPECT_TRUE(report.ends_with(std::to_string(kPlus) + ";" + std::to_string(2500000 + kPlus) +
                               ";1;" + std::string(25, ';') + "22.12;\r\n"))
      << report.substr(report.size() - std::min<size_t>(report.size(), 200));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"VelkCons.ini", "archive", "plureport.txt"}));
  // The copies the killed runs had begun are gone too; the one copy is the whole report.
  const std::vector<std::string> copies = ArchiveEntries(dir);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].starts_with("plureport-")) << copies[0];
  EXPECT_EQ(dir.Read("archive/" + copies[0]), report);
  scale.Stop();
  const json memory = scale.Memory();
  EXPECT_EQ(memory.at("totals"), json::array());
  EXPECT_EQ(memory.at("commands"), json::array({38}));
}

// The same in the middle of the totals stream: the scale sends the totals in parts within the
// link's credit, and the link tops the credit up as each part arrives, so the kill at a stalled
// request (the stream's own, or a top-up) lands while lines are being written or awaited.
TEST(ReportKillDrill, KilledStreamLeavesThePreviousReportWhole) {
  DrillScale scale(SeedJson());
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  const std::string previous = "old line;\r\n";
  dir.Write("plureport.txt", previous);
  // The handshake is request 1; the totals requests follow from 2 on.
  for (int stalled : {2, 4, 7}) {
    SCOPED_TRACE(stalled);
    std::unique_ptr<FaultProxy> proxy;
    const Status started = FaultProxy::Start(scale.port(), stalled, PeerFault::kSilent, &proxy);
    ASSERT_TRUE(started.ok()) << started.Message();
    const ProcessResult run =
        RunProcess(VelkConsCommand({"127.0.0.1"}),
                   {{"VELKSM_PORT", proxy->port_text()}, {"VELKSM_TIMEOUT_MS", "60000"}},
                   dir.path(), 120000, [&] { return proxy->requests() >= stalled; });
    ASSERT_TRUE(run.killed) << "the download ended before the kill: " << run.out << run.err;
    proxy.reset();
    EXPECT_EQ(dir.Read("plureport.txt"), previous);
    EXPECT_EQ(Temporaries(dir), 1u);
    EXPECT_EQ(scale.Memory().at("totals").size(), static_cast<size_t>(kPlus));
  }
  const ProcessResult run =
      RunVelkCons(dir.path(), scale.port_text(), {{"VELKSM_TIMEOUT_MS", "5000"}}, 120000);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string report = dir.Read("plureport.txt");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), kPlus);
  EXPECT_EQ(Temporaries(dir), 0u);
  scale.Stop();
  EXPECT_EQ(scale.Memory().at("commands"), json::array({38}));
}

}  // namespace
}  // namespace velk
