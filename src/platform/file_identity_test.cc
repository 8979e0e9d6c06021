// The file system's identity of files and folders, on a real disk of either system.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/paths.h"
#include "testing/platform/fake_file_system.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

FileIdentity Identity(const fs::path& path) {
  FileIdentity identity;
  const Status status = IdentifyFile(path, &identity);
  EXPECT_TRUE(status.ok()) << path.string() << ": " << status.Message();
  return identity;
}

TEST(FileIdentityTest, OneFileUnderEveryNameIsOneIdentity) {
  TempDir dir;
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "a");
  fs::create_directory(FsPath(dir.File("sub")));
  const fs::path a = FsPath(dir.File("a.txt"));
  const FileIdentity identity = Identity(a);
  EXPECT_EQ(Identity(FsPath(dir.File("sub/../a.txt"))), identity);
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the relative
  // lookup.
  fs::current_path(FsPath(dir.File("sub")));
  EXPECT_EQ(Identity(fs::path("..") / "a.txt"), identity) << "a relative name";
  fs::current_path(before);
  EXPECT_NE(Identity(FsPath(dir.File("b.txt"))), identity) << "same bytes, another file";
  EXPECT_EQ(Identity(FsPath(dir.File("sub/."))), Identity(FsPath(dir.File("sub"))));
  EXPECT_NE(Identity(FsPath(dir.File("sub"))), Identity(FsPath(dir.path())));

  // A value other than the default shows that a failed lookup leaves the output alone; zeros could
  // not be told from a reset.
  FileIdentity unchanged{7, 7};
  EXPECT_TRUE(IdentifyFile(FsPath(dir.File("missing.txt")), &unchanged).missing());
  // A missing folder on the way counts as missing too.
  EXPECT_TRUE(IdentifyFile(FsPath(dir.File("missing/a.txt")), &unchanged).missing());
  EXPECT_EQ(unchanged, (FileIdentity{7, 7}));
}

// A file system that knows files by the identities a test gives them, as two names of one file
// would be known on a disk.
class IdentifiedFiles : public FakeFileSystem {
 public:
  std::map<fs::path, FileIdentity> identities;

  Status Identify(const fs::path& path, FileIdentity* identity) override {
    const auto found = identities.find(path);
    if (found == identities.end()) {
      return Status::Error("stat", std::errc::no_such_file_or_directory);
    }
    *identity = found->second;
    return Status();
  }
};

TEST(FileIdentityTest, TargetsAreAskedOfTheFileSystemGiven) {
  IdentifiedFiles files;
  files.identities = {{"/a/log.txt", {1, 10}}, {"/b/LOG.TXT", {1, 10}}, {"/a", {1, 2}}};
  // One file under two names; a new file is its folder and its name; a path whose folder is
  // unknown is its text.
  EXPECT_EQ(TargetOf(files, "/a/log.txt"), TargetOf(files, "/b/LOG.TXT"));
  EXPECT_EQ(TargetOf(files, "/a/new.txt"), (FileTarget{{1, 2}, FolderEntryKey("/a/new.txt")}));
  EXPECT_EQ(TargetOf(files, "/c/./x.txt"),
            (FileTarget{{}, PathText(fs::path("/c/x.txt").lexically_normal())}));
  EXPECT_NE(TargetOf(files, "/a/new.txt"), TargetOf(files, "/a/log.txt"));
}

}  // namespace
}  // namespace velk
