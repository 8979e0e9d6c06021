#include "fleet/run_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utc_time.h"
#include "testing/platform/fake_file_system.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

TEST(RunArchiveTest, KeepRulesAndStamps) {
  struct Case {
    const char* text;
    bool ok;
    KeepRule::Unit unit;
    int count;
  };
  const Case cases[] = {
      {"30", true, KeepRule::Unit::kRuns, 30},
      {"14d", true, KeepRule::Unit::kDays, 14},
      {"0", true, KeepRule::Unit::kRuns, 0},
      {"100000", true, KeepRule::Unit::kRuns, 100000},
      {"100001", false, {}, 0},
      {"", false, {}, 0},
      {"d", false, {}, 0},
      {"-1", false, {}, 0},
      {"1.5", false, {}, 0},
      {"3w", false, {}, 0},
      {" 5", false, {}, 0},
      {"99999999999999999999", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeepRule rule;
    ASSERT_EQ(ParseKeepRule(c.text, &rule), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(rule.unit, c.unit);
    EXPECT_EQ(rule.count, c.count);
  }

  const SystemTime night = std::chrono::sys_days(std::chrono::year(2026) / 2 / 28) +
                           std::chrono::hours(23) + std::chrono::minutes(59) +
                           std::chrono::seconds(7) + std::chrono::milliseconds(900);
  EXPECT_EQ(UtcStamp(night), "20260228T235907Z");
  EXPECT_EQ(ParseRunStamp("20260228T235907Z"), std::chrono::floor<std::chrono::seconds>(night));
  for (const char* bad :
       {"20260229T000000Z", "20261301T000000Z", "20260228T240000Z", "20260228T235960Z",
        "20260228t235907Z", "2026022T2359070Z", "20260228T235907", "+0260228T235907Z"}) {
    EXPECT_FALSE(ParseRunStamp(bad)) << bad;
  }
  EXPECT_EQ(WithStamp("/srv/{date}/result-{date}.json", "S"), "/srv/S/result-S.json");
  EXPECT_FALSE(DatedNameOfPattern("result.json"));
  EXPECT_FALSE(DatedNameOfPattern("{date}-{date}.json"));
  EXPECT_EQ(DatedNameOfPattern("result-{date}.json")->suffix, ".json");
  EXPECT_EQ(DatedNameOf("velkcons.summary.json").prefix, "velkcons.");
  EXPECT_EQ(DatedNameOf("velkcons.summary.json").suffix, ".summary.json");
}

const std::vector<std::string> kRunFiles = {"velkcons.out", "velkcons.err",
                                            "velkcons.summary.json"};

// A scale's folder after tonight's run, with the copies of three earlier runs and files that
// only look like copies.
FakeFileSystem Folder() {
  FakeFileSystem files;
  files.AddFile("/srv/k1/velkcons.out", "out");
  files.AddFile("/srv/k1/velkcons.err", "err");
  for (const char* stamp : {"20261219T013000Z", "20261220T013000Z", "20261221T013000Z"}) {
    for (const char* kind : {".out", ".err", ".summary.json"}) {
      files.AddFile("/srv/k1/velkcons." + std::string(stamp) + kind, "old");
    }
  }
  for (const char* other :
       {"velkcons.20261301T013000Z.out", "velkcons.19991231T013000Z.bak",
        "plureport.20200101T000000Z.txt", "velkcons.x20200101T000000Z.err", "VelkCons.ini"}) {
    files.AddFile("/srv/k1/" + std::string(other), "keep");
  }
  return files;
}

std::vector<std::string> Names(const FakeFileSystem& files) {
  std::vector<std::string> names;
  for (const fs::path& path : files.Files()) names.push_back(path.filename().string());
  return names;
}

TEST(RunArchiveTest, KeepsTonightsRunAndAsManyRunsOrDaysAsTheRuleSays) {
  const std::vector<std::string> others = {
      "VelkCons.ini", "plureport.20200101T000000Z.txt", "velkcons.19991231T013000Z.bak",
      "velkcons.20261301T013000Z.out", "velkcons.x20200101T000000Z.err"};
  struct Case {
    const char* rule;
    std::vector<std::string> stamps;  // of the runs whose copies are left
  };
  const Case cases[] = {
      {"2", {"20261221T013000Z", "20261222T013000Z"}},
      {"1", {"20261222T013000Z"}},
      {"2d", {"20261221T013000Z", "20261222T013000Z"}},
      {"0", {}},
      {"30", {"20261219T013000Z", "20261220T013000Z", "20261221T013000Z", "20261222T013000Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    FakeFileSystem files = Folder();
    KeepRule rule;
    ASSERT_TRUE(ParseKeepRule(c.rule, &rule));
    std::string error;
    ASSERT_TRUE(KeepRun(files, "/srv/k1", kRunFiles, rule, "20261222T013000Z", &error)) << error;
    std::vector<std::string> want = others;
    want.insert(want.end(), {"velkcons.err", "velkcons.out"});
    for (const std::string& stamp : c.stamps) {
      want.push_back("velkcons." + stamp + ".err");
      want.push_back("velkcons." + stamp + ".out");
      // Tonight's run left no summary, so it has no copy of one.
      if (stamp != "20261222T013000Z") want.push_back("velkcons." + stamp + ".summary.json");
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(files), want);
    if (!rule.none()) {
      EXPECT_EQ(files.Contents("/srv/k1/velkcons.20261222T013000Z.err"), "err");
    }
  }

  // With the clock set back, tonight's run is still kept, and so is the run "from the future".
  FakeFileSystem files = Folder();
  std::string error;
  ASSERT_TRUE(KeepRun(files, "/srv/k1", kRunFiles, KeepRule{KeepRule::Unit::kRuns, 1},
                      "20261201T013000Z", &error));
  EXPECT_TRUE(files.Exists("/srv/k1/velkcons.20261201T013000Z.out"));
  EXPECT_TRUE(files.Exists("/srv/k1/velkcons.20261221T013000Z.out"));
  EXPECT_FALSE(files.Exists("/srv/k1/velkcons.20261220T013000Z.out"));
}

TEST(RunArchiveTest, AFailedCopyIsNamedAndLeavesTheOldRunsAlone) {
  FakeFileSystem files = Folder();
  files.Fail("/srv/k1/velkcons.20261222T013000Z.err", FileOp::kWrite,
             std::errc::no_space_on_device);
  std::string error;
  EXPECT_FALSE(KeepRun(files, "/srv/k1", kRunFiles, KeepRule{KeepRule::Unit::kRuns, 1},
                       "20261222T013000Z", &error));
  EXPECT_EQ(error, "/srv/k1/velkcons.20261222T013000Z.err: write: No space left on device");
  EXPECT_TRUE(files.Exists("/srv/k1/velkcons.20261219T013000Z.out"));
  EXPECT_FALSE(files.Exists("/srv/k1/velkcons.20261222T013000Z.err")) << "no half copy";

  FakeFileSystem unlistable = Folder();
  unlistable.Fail("/srv/k1", FileOp::kStat, std::errc::permission_denied);
  EXPECT_FALSE(KeepRun(unlistable, "/srv/k1", kRunFiles, KeepRule{KeepRule::Unit::kRuns, 1},
                       "20261222T013000Z", &error));
  EXPECT_EQ(error, "/srv/k1: list: Permission denied");
}

}  // namespace
}  // namespace velk::fleet
