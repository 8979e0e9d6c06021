/*
 * Runs the copying, naming, pruning and cleaning functions on a FakeFileSystem and mostly compares
 * the files it holds afterwards with a full expected list, so a leftover or a wrongly removed file
 * shows as well. Times come from At, counted in days from one fixed moment, so the expected stamps
 * can be written out. Expected lists are put in path order, since Files() is compared as an
 * ordered vector.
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
  // Whole seconds, as a stamp holds them, so a time read back from a name equals the one it was
  // made with. Negative days give older copies.
  return sys_days(year(2026) / December / 22) + hours(7) + minutes(44) + seconds(34) +
         std::chrono::days(days);
}

// Covers both units, blanks at the ends, and both sides of the limit: 999999 has six digits and
// passes, 1000000 has seven and does not. A nullopt in the table means the text must be refused.
TEST(DatedCopiesTest, BoundIsANumberOfCopiesOrOfDays) {
  struct Case {
    std::string text;
    std::optional<CopyBound> bound;
  };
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
    ASSERT_EQ(bound.has_value(), c.bound.has_value());
    if (!bound) continue;
    EXPECT_EQ(bound->copies, c.bound->copies);
    EXPECT_EQ(bound->days, c.bound->days);
  }
}

// Two copies of one moment get Z and Z_02, each with the bytes the source had when it was copied.
// A third copy then fails in its sync, and must leave the first two and the source as the only
// files.
TEST(DatedCopiesTest, CopyIsNamedByItsTimeAndNeverReplacesAnother) {
  FakeFileSystem files;
  files.AddFile("/work/plureport.txt", "1;a;\r\n");
  files.AddFolder("/work/archive");
  fs::path first, second, third;
  ASSERT_TRUE(KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &first).ok());
  files.AddFile("/work/plureport.txt", "2;b;\r\n");
  ASSERT_TRUE(KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &second).ok());
  EXPECT_EQ(first, "/work/archive/plureport-2026-12-22T074434Z.txt");
  EXPECT_EQ(second, "/work/archive/plureport-2026-12-22T074434Z_02.txt");
  EXPECT_EQ(files.Contents(first), "1;a;\r\n");
  EXPECT_EQ(files.Contents(second), "2;b;\r\n");
  EXPECT_EQ(DatedCopyName("report", At(1)), "report-2026-12-23T074434Z");

  // A copy that cannot be synced is left under no name, not even its temporary's.
  files.Fail("/work/archive/plureport-2026-12-22T074434Z.txt", FileOp::kSync, std::errc::io_error);
  // The failure is set on the first name because Open asks for its temporary under that name,
  // although both names are taken and the copy would have become Z_03.
  const Status failed =
      KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &third);
  EXPECT_EQ(failed.Message(), "sync: Input/output error");
  EXPECT_EQ(files.Files(), (std::vector<fs::path>{first, second, "/work/plureport.txt"}));
}

// Another run that names its copy between this one's look and its rename: the name this run
// found free is taken when it puts its copy in place.
class RacingFiles : public FakeFileSystem {
 public:
  // Puts the rival file under the wanted name just before the temporary is opened, so the later
  // rename finds it taken.
  Status OpenTemporary(const fs::path& path, std::unique_ptr<WriteStream>* stream,
                           fs::path* temporary) override {
    AddFile(path, "another run's");
    return FakeFileSystem::OpenTemporary(path, stream, temporary);
  }
  Status OpenReplace(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    if (path.parent_path() == "/work/archive") AddFile(path, "another run's");
    return FakeFileSystem::OpenReplace(path, stream);
  }
};

// Open plants the rival as Z, the rename in Place is refused, and Name goes on to Z_02. Both
// contents are checked, so an overwritten rival would show.
TEST(DatedCopiesTest, ANameTakenAfterTheLookIsNeverReplaced) {
  RacingFiles files;
  files.AddFile("/work/plureport.txt", "mine");
  files.AddFolder("/work/archive");
  fs::path copy;
  ASSERT_TRUE(KeepDatedCopy(files, "/work/plureport.txt", "/work/archive", At(), &copy).ok());
  EXPECT_EQ(files.Contents("/work/archive/plureport-2026-12-22T074434Z.txt"), "another run's");
  EXPECT_EQ(copy, "/work/archive/plureport-2026-12-22T074434Z_02.txt");
  EXPECT_EQ(files.Contents(copy), "mine");
}

// Follows one copy through Open, Place and Confirm beside an earlier copy that already holds the
// unmarked name of the same second.
TEST(DatedCopiesTest, ATaggedCopyIsMarkedUntilConfirmed) {
  EXPECT_EQ(CopyTag("kassa-1.shop"), "kassa-1.shop");
  EXPECT_EQ(CopyTag("fe80::1%eth0"), "fe80--1-eth0");
  EXPECT_EQ(CopyTag(std::string(80, 'k')), std::string(63, 'k'));
  EXPECT_EQ(DatedCopyName("plureport.txt", At(), {2, "kassa1", true}),
            "uncleared-plureport-2026-12-22T074434Z_02-kassa1.txt");

  FakeFileSystem files;
  files.AddFolder("/work/archive");
  files.AddFile("/work/archive/plureport-2026-12-22T074434Z-kassa1.txt", "earlier");
  DatedCopy copy(files, "/work/archive", "plureport.txt", "kassa1");
  ASSERT_TRUE(copy.Open(At()).ok());
  ASSERT_TRUE(copy.stream().Append("1;a;\r\n").ok());
  // The marked name is free, so the number stays at 1 although the unmarked name is taken.
  ASSERT_TRUE(copy.Place(At(), true).ok());
  EXPECT_EQ(copy.path(), "/work/archive/uncleared-plureport-2026-12-22T074434Z-kassa1.txt");
  EXPECT_EQ(files.Contents(copy.path()), "1;a;\r\n");
  ASSERT_TRUE(copy.Confirm().ok());
  EXPECT_EQ(copy.path(), "/work/archive/plureport-2026-12-22T074434Z_02-kassa1.txt")
      << "the name without the mark was taken";
  EXPECT_EQ(files.Files(),
            (std::vector<fs::path>{"/work/archive/plureport-2026-12-22T074434Z-kassa1.txt",
                                   "/work/archive/plureport-2026-12-22T074434Z_02-kassa1.txt"}));

  // A copy never placed leaves nothing.
  {
    // The inner block makes the destructor run before the files are counted; Place is not called,
    // so it removes the temporary.
    DatedCopy dropped(files, "/work/archive", "plureport.txt", "kassa1");
    ASSERT_TRUE(dropped.Open(At(1)).ok());
    ASSERT_TRUE(dropped.stream().Append("partial").ok());
  }
  EXPECT_EQ(files.Files().size(), 2u);
}

// Newest first, the copies considered are days 3, 2, 1, 0 and -5; the one tagged kassa2 is left
// out before counting. With a bound of 2, days 3 and 2 stay, day 1 goes, day 0 is past the bound
// but in keep, and day -5 goes because a copy without a tag counts too.
TEST(DatedCopiesTest, PruningLeavesOtherTagsAndThisRunsCopies) {
  FakeFileSystem files;
  const fs::path folder = "/work/archive";
  auto name = [](int day, std::string tag, bool unconfirmed = false) {
    return fs::path("/work/archive") /
           DatedCopyName("plureport.txt", At(day), {1, std::move(tag), unconfirmed});
  };
  // A clock that was a day ahead once dated three copies after this run's.
  const std::vector<fs::path> copies = {name(3, "kassa1"), name(2, "kassa1"),
                                        name(1, "kassa1", true), name(-5, "")};
  for (const fs::path& copy : copies) files.AddFile(copy, "x");
  files.AddFile(name(-9, "kassa2"), "another scale's");
  files.AddFile(name(0, "kassa1"), "this run's");
  int removed = 0;
  ASSERT_TRUE(PruneDatedCopies(files, folder, "plureport.txt", CopyBound{2, 0}, At(), &removed,
                               {"kassa1", {name(0, "kassa1")}})
                  .ok());
  EXPECT_EQ(removed, 2) << "the unconfirmed copy and the one from before tags";
  std::vector<fs::path> kept = {name(3, "kassa1"), name(2, "kassa1"), name(-9, "kassa2"),
                                name(0, "kassa1")};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(files.Files(), kept);
}

TEST(DatedCopiesTest, StaleTemporariesOfCopiesAreFoundByTheirDatedNames) {
  FakeFileSystem files;
  const std::vector<fs::path> stale = {
      "/work/archive/.plureport-2026-12-20T010000Z.txt.tmp.4242",
      "/work/archive/.uncleared-plureport-2026-12-21T010000Z_02-kassa1.txt.tmp.4242"};
  // Kept for three reasons: the target has no stamp, the stem is another file's, or the name is a
  // finished copy and no temporary.
  const std::vector<fs::path> others = {"/work/archive/.plureport.txt.tmp.4242",
                                        "/work/archive/.other-2026-12-20T010000Z.txt.tmp.4242",
                                        "/work/archive/plureport-2026-12-20T010000Z.txt"};
  for (const fs::path& path : stale) files.AddFile(path, "partial");
  for (const fs::path& path : others) files.AddFile(path, "keep");
  ASSERT_TRUE(RemoveStaleCopyTemporaries(files, "/work/archive", "plureport.txt").ok());
  std::vector<fs::path> kept = others;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(files.Files(), kept);
  EXPECT_TRUE(RemoveStaleCopyTemporaries(files, "/work/missing", "plureport.txt").ok());
}

// Each case makes one copy a day, adds four files with similar names that must stay, and prunes at
// At().
TEST(DatedCopiesTest, PruningKeepsTheNewestWithinTheBoundAndTouchesNothingElse) {
  struct Case {
    std::string name;
    CopyBound bound;
    std::vector<int> kept_days;  // of the copies made at At(0) ... At(-4)
  };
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
    // In the last case only the copy of At(-4) is made, four days old against a bound of one.
    const int newest = c.name == "all too old" ? -4 : 0;
    for (int day = newest; day >= -4; --day) {
      files.AddFile(fs::path("/work/archive") / DatedCopyName("plureport.txt", At(day)), "x");
    }
    // No stamp, a word where the stamp belongs, month 13, and another file's stem: each fails to
    // parse as a copy of plureport.txt.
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
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files.Files(), expected);
    // 5 + newest is how many copies were made: 5 from day 0, 1 from day -4. Three kept of five
    // gives 2 removed; the last case gives 1 - 1 = 0.
    EXPECT_EQ(removed, 5 + newest - static_cast<int>(c.kept_days.size()));
  }
}

// In the first call reports has to be made before archive. In the second the walk up meets a plain
// file, which ends it with an error before anything is created.
TEST(DatedCopiesTest, MakeFoldersCreatesEveryMissingLevel) {
  FakeFileSystem files;
  ASSERT_TRUE(MakeFolders(files, "/work/reports/archive").ok());
  EXPECT_TRUE(files.Exists("/work/reports"));
  EXPECT_TRUE(files.Exists("/work/reports/archive"));
  files.AddFile("/work/file", "");
  EXPECT_EQ(MakeFolders(files, "/work/file/archive").Message(),
            "create the folder: Not a directory");
}

}  // namespace
}  // namespace velk
