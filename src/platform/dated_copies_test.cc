/*
 * Checks the parsing of bounds, the naming of copies, pruning and folder creation against an
 * in-memory file system. All times come from At, a fixed moment shifted by whole days, so expected
 * names can be written out and no result depends on the clock.
 */
#include "platform/dated_copies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// 22 December 2026, 07:44:34 UTC, plus `days` days.
system_clock::time_point At(int days = 0) {
  using namespace std::chrono;
  return sys_days(year(2026) / December / 22) + hours(7) + minutes(44) + seconds(34) +
         std::chrono::days(days);
}

TEST(DatedCopiesTest, BoundIsANumberOfCopiesOrOfDays) {
  struct Case {
    std::string text;
    std::optional<CopyBound> bound;
  };
  // 999999 is the largest value accepted. "3 d" fails because only blanks around the whole value
  // are dropped, not one before the unit.
  const Case cases[] = {
      {"30", CopyBound{30, 0}},  {" 90d ", CopyBound{0, 90}},
      {"0", CopyBound{0, 0}},    {"999999", CopyBound{999999, 0}},
      {"", std::nullopt},        {"d", std::nullopt},
      {"-3", std::nullopt},      {"+3", std::nullopt},
      {"3w", std::nullopt},      {"3D", std::nullopt},
      {"1000000", std::nullopt}, {"3 d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<CopyBound> bound = ParseCopyBound(c.text);
    // Stops the test on a mismatch, so that neither optional is read while empty.
    ASSERT_EQ(bound.has_value(), c.bound.has_value());
    if (!bound) continue;
    EXPECT_EQ(bound->copies, c.bound->copies);
    EXPECT_EQ(bound->days, c.bound->days);
  }
}

TEST(DatedCopiesTest, CopyIsNamedByItsTimeAndNeverReplacesAnother) {
  FakeFileSystem files;
  files.AddFile("/work/plureport.txt", "1;a;\r\n");
  files.AddFolder("/work/archive");
  fs::path first, second, third;
  ASSERT_TRUE(KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &first).ok());
  // New content under the same time shows that the second copy takes another name and leaves the
  // first one's bytes alone.
  files.AddFile("/work/plureport.txt", "2;b;\r\n");
  ASSERT_TRUE(KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &second).ok());
  EXPECT_EQ(first, "/work/archive/plureport-2026-12-22T074434Z.txt");
  EXPECT_EQ(second, "/work/archive/plureport-2026-12-22T074434Z_02.txt");
  EXPECT_EQ(files.Contents(first), "1;a;\r\n");
  EXPECT_EQ(files.Contents(second), "2;b;\r\n");
  EXPECT_EQ(DatedCopyName("report", At(1)), "report-2026-12-23T074434Z");

  // A copy that cannot be synced is not left under its name.
  files.Fail("/work/archive/plureport-2026-12-22T074434Z_03.txt", FileOp::kSync,
             std::errc::io_error);
  // Two copies exist for this second, so the call arrives at "_03", the name set to fail.
  const FileStatus failed =
      KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &third);
  EXPECT_EQ(failed.Message(), "sync: Input/output error");
  // `third` holds the path despite the failure, because it is set before the copying starts.
  EXPECT_FALSE(files.Exists(third));
}

TEST(DatedCopiesTest, PruningKeepsTheNewestWithinTheBoundAndTouchesNothingElse) {
  struct Case {
    std::string name;
    CopyBound bound;
    std::vector<int> kept_days;  // of the copies made at At(0) ... At(-4)
  };
  // In "two days" the copy of At(-2) is exactly as old as the bound allows and stays.
  const Case cases[] = {
      {"three copies", {3, 0}, {0, -1, -2}},
      {"two days", {0, 2}, {0, -1, -2}},
      {"one copy", {1, 0}, {0}},
      {"no bound", {0, 0}, {0, -1, -2, -3, -4}},
      // Even when every copy is older than the bound, the newest stays.
      {"all too old", {0, 1}, {-4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    // The last case gets a single copy, four days old under a bound of one day.
    const int newest = c.name == "all too old" ? -4 : 0;
    for (int day = newest; day >= -4; --day) {
      files.AddFile(fs::path("/work/archive") / DatedCopyName("plureport.txt", At(day)), "x");
    }
    // Near misses that must survive: no stamp, a stamp that is no time, month 13, and another
    // file's copy.
    const std::vector<fs::path> others = {"/work/archive/plureport.txt",
                                          "/work/archive/plureport-old.txt",
                                          "/work/archive/plureport-2026-13-01T000000Z.txt",
                                          "/work/archive/other-2026-12-01T000000Z.txt"};
    for (const fs::path& other : others) files.AddFile(other, "keep");
    int removed = 0;
    ASSERT_TRUE(
        PruneDatedCopies(files, "/work/archive", "plureport.txt", c.bound, At(), &removed).ok());
    std::vector<fs::path> expected = others;
    for (int day : c.kept_days) {
      expected.push_back(fs::path("/work/archive") / DatedCopyName("plureport.txt", At(day)));
    }
    // The lists are compared element by element, so the order has to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files.Files(), expected);
    // 5 + newest is the number of copies made: five normally, one when newest is -4. For "three
    // copies" that gives 5 - 3 = 2 removed.
    EXPECT_EQ(removed, 5 + newest - static_cast<int>(c.kept_days.size()));
  }
}

TEST(DatedCopiesTest, MakeFoldersCreatesEveryMissingLevel) {
  FakeFileSystem files;
  ASSERT_TRUE(MakeFolders(files, "/work/reports/archive").ok());
  EXPECT_TRUE(files.Exists("/work/reports"));
  EXPECT_TRUE(files.Exists("/work/reports/archive"));
  files.AddFile("/work/file", "");
  // The climb meets a regular file at "/work/file" and stops before making anything.
  EXPECT_EQ(MakeFolders(files, "/work/file/archive").Message(),
            "create the folder: Not a directory");
}

}  // namespace
}  // namespace velk
