/*
 * Runs KeepRunFiles on a fake file system and checks which dated copies stay in a scale's folder,
 * what the map gets and how a failure is worded. Each case starts from a fresh Folder(), and
 * Night() gives the run time that stamps the new copy and sets the age of the others. Faults are
 * put on the fake before the call, to stop first the copying and then the pruning.
 */
#include "fleet/run_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/platform/fake_file_system.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRunFiles = {"velkcons.out", "velkcons.err",
                                            "velkcons.summary.json"};

// sys_days counts in UTC, so Night(22) gives the stamp 2026-12-22T013000Z whatever the machine's
// time zone.
std::chrono::system_clock::time_point Night(int day) {
  return std::chrono::sys_days(std::chrono::year(2026) / 12 / day) + std::chrono::hours(1) +
         std::chrono::minutes(30);
}

// A scale's folder after tonight's run (which left no summary), with the copies of three earlier
// runs and a file that only looks like one.
FakeFileSystem Folder() {
  FakeFileSystem files;
  files.AddFile("/srv/k1/velkcons.out", "out");
  files.AddFile("/srv/k1/velkcons.err", "err");
  for (const char* stamp : {"2026-12-19T013000Z", "2026-12-20T013000Z", "2026-12-21T013000Z"}) {
    for (const std::string& name :
         {"velkcons-" + std::string(stamp) + ".out", "velkcons-" + std::string(stamp) + ".err",
          "velkcons.summary-" + std::string(stamp) + ".json"}) {
      files.AddFile("/srv/k1/" + name, "old");
    }
  }
  // Begins like the oldest .err copy, stamp included, so a prune that matched only the start of a
  // name would delete it.
  files.AddFile("/srv/k1/velkcons-2026-12-19T013000Z.err.bak", "keep");
  return files;
}

std::vector<std::string> Names(const FakeFileSystem& files) {
  std::vector<std::string> names;
  for (const fs::path& path : files.Files()) names.push_back(path.filename().string());
  return names;
}

TEST(RunArchiveTest, KeepsEachFileOfTheRunAsADatedCopyWithinTheBound) {
  FakeFileSystem files = Folder();
  std::map<std::string, std::string> copies;
  // The bound of 2 counts this run's copy: of the 19th to the 22nd only the 21st and 22nd stay.
  // The absent summary is skipped before the prune, so its three old copies remain.
  Status status = KeepRunFiles(files, "/srv/k1", kRunFiles, CopyBound{2, 0}, Night(22), &copies);
  ASSERT_TRUE(status.ok()) << status.Message();
  EXPECT_EQ(copies, (std::map<std::string, std::string>{
                        {"velkcons.err", "/srv/k1/velkcons-2026-12-22T013000Z.err"},
                        {"velkcons.out", "/srv/k1/velkcons-2026-12-22T013000Z.out"}}));
  EXPECT_EQ(files.Contents("/srv/k1/velkcons-2026-12-22T013000Z.err"), "err");
  EXPECT_EQ(Names(files), (std::vector<std::string>{
                              "velkcons-2026-12-19T013000Z.err.bak",
                              "velkcons-2026-12-21T013000Z.err",
                              "velkcons-2026-12-21T013000Z.out",
                              "velkcons-2026-12-22T013000Z.err",
                              "velkcons-2026-12-22T013000Z.out",
                              "velkcons.err",
                              "velkcons.out",
                              "velkcons.summary-2026-12-19T013000Z.json",
                              "velkcons.summary-2026-12-20T013000Z.json",
                              "velkcons.summary-2026-12-21T013000Z.json",
                          }))
      << "each file keeps its own newest copies; a file this run lacks is left as it is";

  // By age: the runs of the last two days.
  FakeFileSystem aged = Folder();
  copies.clear();
  // At Night(22) the copy of the 20th is exactly 48 hours old and still stays; that of the 19th,
  // at 72 hours, goes.
  ASSERT_TRUE(KeepRunFiles(aged, "/srv/k1", kRunFiles, CopyBound{0, 2}, Night(22), &copies).ok());
  EXPECT_FALSE(aged.Exists("/srv/k1/velkcons-2026-12-19T013000Z.out"));
  EXPECT_TRUE(aged.Exists("/srv/k1/velkcons-2026-12-20T013000Z.out"));
}

TEST(RunArchiveTest, ThisRunsCopyStaysThoughTheClockWentBack) {
  // The copies of three runs dated after tonight's: the clock was ahead then.
  FakeFileSystem files = Folder();
  std::map<std::string, std::string> copies;
  // Stamped the 18th, the new copy is the oldest of four and the bound of 2 alone would drop it;
  // it stays because KeepRunFiles names it to PruneDatedCopies as one to keep.
  const Status status =
      KeepRunFiles(files, "/srv/k1", kRunFiles, CopyBound{2, 0}, Night(18), &copies);
  ASSERT_TRUE(status.ok()) << status.Message();
  EXPECT_EQ(files.Contents(copies["velkcons.err"]), "err");
  EXPECT_EQ(files.Contents(copies["velkcons.out"]), "out");
  EXPECT_FALSE(files.Exists("/srv/k1/velkcons-2026-12-19T013000Z.out"));
}

TEST(RunArchiveTest, AFailedCopyOrPruneIsNamedAndLeavesTheOlderCopiesAlone) {
  FakeFileSystem files = Folder();
  files.Fail("/srv/k1/velkcons-2026-12-22T013000Z.out", FileOp::kWrite,
             std::errc::no_space_on_device);
  std::map<std::string, std::string> copies;
  // A bound of 1 would remove the copy of the 19th, but the failed write returns before the prune
  // and before the map gets an entry.
  Status status = KeepRunFiles(files, "/srv/k1", kRunFiles, CopyBound{1, 0}, Night(22), &copies);
  EXPECT_EQ(status.Message(),
            "this run's copy was not made: /srv/k1/velkcons-2026-12-22T013000Z.out: write: No "
            "space left on device");
  EXPECT_TRUE(files.Exists("/srv/k1/velkcons-2026-12-19T013000Z.out"));
  EXPECT_TRUE(copies.empty());

  FakeFileSystem unlistable = Folder();
  unlistable.Fail("/srv/k1", FileOp::kStat, std::errc::permission_denied);
  // The copy comes before the prune, so a folder that cannot be listed still gains tonight's file.
  status = KeepRunFiles(unlistable, "/srv/k1", kRunFiles, CopyBound{1, 0}, Night(22), &copies);
  EXPECT_EQ(status.Message(), "older copies were not removed: /srv/k1: list: Permission denied");
  EXPECT_TRUE(unlistable.Exists("/srv/k1/velkcons-2026-12-22T013000Z.out")) << "the copy is made";
}

}  // namespace
}  // namespace velk::fleet
