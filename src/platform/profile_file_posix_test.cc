// Profile files on what only POSIX systems have: FIFOs, times set to the nanosecond, permission
// bits and inode numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/profile_editor.h"
#include "platform/profile_file.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

FileSystem& Disk() { return FileSystem::Default(); }

// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a reader
// that waited would hang the test.
TEST(ProfileFilePosixTest, FifoGivesTheDefaultsWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(ReadProfileString(Disk(), dir.File("fifo.ini"), "S", "k", "d"), "d");
}

// Only the byte "1" becomes "2", and the old times are put back, so neither size nor time betrays
// the change. Comparing the cached bytes does.
TEST(ProfileFilePosixTest, CacheSeesAChangeOfTheSameSizeAndTime) {
  TempDir dir;
  const std::string path = dir.File("cache.ini");
  dir.Write("cache.ini", "[S]\r\nk=1\r\n");
  EXPECT_EQ(ReadProfileString(Disk(), path, "S", "k", ""), "1");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  dir.Write("cache.ini", "[S]\r\nk=2\r\n");
  // utimensat takes the access time first, then the modification time.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(ReadProfileString(Disk(), path, "S", "k", ""), "2");
  EXPECT_EQ(ReadProfileInt(Disk(), path, "S", "k", 0), 2);
}

// The inode number shows whether the file was replaced: it stays the same when Write meets an
// identical line, and differs once a new file has taken the old one's place. That new file must
// still carry mode 0640.
TEST(ProfileFilePosixTest, SaveKeepsPermissionsAndAnUnchangedFile) {
  TempDir dir;
  const std::string path = dir.File("Label.lbl");
  dir.Write("Label.lbl", "[S]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ProfileEditor editor(Disk(), path);
  editor.Write("S", "k", "1");
  ASSERT_EQ(editor.Save().Message(), "");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a save without change rewrote the file";

  editor.Write("S", "k", "2");
  ASSERT_EQ(editor.Save().Message(), "");
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("Label.lbl"), "[S]\r\nk=2\r\n");
}

}  // namespace
}  // namespace velk
