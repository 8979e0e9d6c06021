// The file system's identity of files and folders, on a real disk of either system.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A failed lookup is recorded with its path but does not stop the test; the identity is returned
// as it stands.
FileIdentity Identity(const fs::path& path) {
  FileIdentity identity;
  const FileStatus status = IdentifyFile(path, &identity);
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

}  // namespace
}  // namespace velk
