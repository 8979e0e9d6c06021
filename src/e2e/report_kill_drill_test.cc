// Report kill drill: VelkCons is killed (SIGKILL, as a crash or a power cut would end it) in the
// middle of a 3,000-PLU totals download, again and again. The previous report must stay whole
// every time and the scale must keep its totals; the run that finally completes leaves the whole
// new report and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr int kPlus = 3000;
// The loader is killed once the trace shows this many totals requests.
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

// Counts the totals requests in a trace that grows while it is read.
class RequestCounter {
 public:
  explicit RequestCounter(std::string path) : path_(std::move(path)) {}

  int Count() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t last_line_end = fresh.rfind('\n');
    if (last_line_end == std::string::npos) return count_;
    fresh.resize(last_line_end + 1);
    read_ += fresh.size();
    for (size_t at = fresh.find("ReadNextPLUTotal("); at != std::string::npos;
         at = fresh.find("ReadNextPLUTotal(", at + 1)) {
      ++count_;
    }
    return count_;
  }

 private:
  std::string path_;
  size_t read_ = 0;
  int count_ = 0;
};

size_t Temporaries(const TempDir& dir) {
  const std::vector<std::string> names = dir.Entries();
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
    return n.starts_with(".plureport.txt.tmp.");
  }));
}

TEST(ReportKillDrill, KilledDownloadLeavesThePreviousReportWhole) {
  DrillScale scale(SeedJson());
  // A short pause before each answer keeps the download running long enough to be cut.
  ASSERT_TRUE(scale.Serve({"--quiet", "--fault", "delay=1"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  std::string previous;
  for (int i = 0; i < 100; ++i) previous += "old line " + std::to_string(i) + ";\r\n";
  dir.Write("plureport.txt", previous);
  const std::string trace = dir.File("trace.txt");
  const std::map<std::string, std::string> env = {{"VELKSM_PORT", scale.port_text()},
                                                  {"VELKSM_TIMEOUT_MS", kDrillTimeoutMs},
                                                  {"VELKSM_TRACE", trace}};

  for (int kill_after : kKillAfter) {
    SCOPED_TRACE(kill_after);
    std::filesystem::remove(trace);
    RequestCounter requests(trace);
    const ProcessResult run = RunProcess(VelkConsCommand({"127.0.0.1"}), env, dir.path(), 120000,
                                         [&] { return requests.Count() >= kill_after; });
    ASSERT_TRUE(run.killed) << "the download ended before the kill: " << run.out;
    EXPECT_EQ(dir.Read("plureport.txt"), previous);
    // The killed run's temporary is the only one: each run removes those of the runs before.
    EXPECT_EQ(Temporaries(dir), 1u);
    EXPECT_EQ(scale.Memory().at("totals").size(), static_cast<size_t>(kPlus));
  }

  std::filesystem::remove(trace);
  const ProcessResult run = RunVelkCons(dir.path(), scale.port_text(), {}, 120000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("PluReport section end\n"), std::string::npos) << run.out;
  const std::string report = dir.Read("plureport.txt");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), kPlus);
  EXPECT_TRUE(report.ends_with(std::to_string(kPlus) + ";" + std::to_string(2500000 + kPlus) +
                               ";1;" + std::string(25, ';') + "22.12;\r\n"))
      << report.substr(report.size() - std::min<size_t>(report.size(), 200));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"VelkCons.ini", "archive", "plureport.txt"}));
  scale.Stop();
  const json memory = scale.Memory();
  EXPECT_EQ(memory.at("totals"), json::array());
  EXPECT_EQ(memory.at("commands"), json::array({38}));
}

}  // namespace
}  // namespace velk
