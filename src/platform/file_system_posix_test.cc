// The system's file system on a real disk: what the in-memory fake stands in for elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

FileSystem& Files() { return FileSystem::Default(); }

TEST(PosixFileSystemTest, DurableWriteLeavesExactlyTheBytesWrittenInAnEmptiedFile) {
  TempDir dir;
  // Longer than the 187575 bytes written below, so without the emptying 12425 old bytes would
  // remain at the end.
  dir.Write("report.txt", std::string(200000, 'o'));
  std::unique_ptr<WriteStream> file;
  ASSERT_TRUE(Files().OpenWrite(dir.File("report.txt"), &file).ok());
  std::string expected;
  // Enough lines to pass through the buffer several times, some of them unevenly.
  for (int i = 0; i < 3000; ++i) {
    // Lines are 12 to 111 bytes long, since the filler runs from 0 to 96 characters, so their ends
    // drift against any buffer's edge.
    std::string line = std::to_string(i) + ";" + std::string(static_cast<size_t>(i % 97), 'x') +
                       ";\xCC\xEE\xEB\xEE\xEA\xEE;\r\n";
    ASSERT_TRUE(file->Append(line).ok());
    expected += line;
  }
  const Status committed = file->Commit();
  EXPECT_TRUE(committed.ok()) << committed.Message();
  EXPECT_EQ(dir.Read("report.txt"), expected);
}

TEST(PosixFileSystemTest, ReplacementLeavesTheOldFileUntilItIsCommitted) {
  TempDir dir;
  dir.Write("Label.lbl", "old");
  ASSERT_EQ(::chmod(dir.File("Label.lbl").c_str(), 0640), 0);
  // The link's text is relative, so it is resolved in the folder that holds the link.
  ASSERT_EQ(::symlink("Label.lbl", dir.File("link.lbl").c_str()), 0);
  {
    // The block's end destroys the stream after Finish but before Commit: the bytes are synced,
    // yet the old file must stay and the temporary must go.
    std::unique_ptr<WriteStream> dropped;
    ASSERT_TRUE(Files().OpenReplace(dir.File("Label.lbl"), &dropped).ok());
    ASSERT_TRUE(dropped->Append("never").ok());
    ASSERT_TRUE(dropped->Finish().ok());
  }
  EXPECT_EQ(dir.Read("Label.lbl"), "old");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Label.lbl", "link.lbl"}));

  std::unique_ptr<WriteStream> file;
  // Goes through the link this time: the file behind it must change while the link stays a link.
  ASSERT_TRUE(Files().OpenReplace(dir.File("link.lbl"), &file).ok());
  ASSERT_TRUE(file->Append("new").ok());
  ASSERT_TRUE(file->Finish().ok());
  // Finish has only made the temporary ready; the rename comes with Commit.
  EXPECT_EQ(dir.Read("Label.lbl"), "old");
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(dir.Read("Label.lbl"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.File("link.lbl")));
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("Label.lbl").c_str(), &info), 0);
  // A new file would start from 0666 less the umask, so 0640 under a usual umask of 022 shows that
  // the old bits were carried over.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Label.lbl", "link.lbl"}));
}

// Whoever runs the program, a file its owner made read-only is not replaced.
TEST(PosixFileSystemTest, ReadOnlyFileIsNotReplaced) {
  TempDir dir;
  dir.Write("Label.lbl", "old");
  ASSERT_EQ(::chmod(dir.File("Label.lbl").c_str(), 0444), 0);
  std::unique_ptr<WriteStream> file;
  // Holds for root too: access would allow the write, but 0444 has no write bit and is refused
  // before that.
  EXPECT_EQ(Files().OpenReplace(dir.File("Label.lbl"), &file).Message(), "open: Permission denied");
}

// FIFOs and devices are refused at once, and never waited on.
TEST(PosixFileSystemTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  // Nobody opens the other end, so an open that waited would hang the test here.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  for (const std::string& path : {dir.File("fifo"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    std::string bytes;
    EXPECT_EQ(Files().ReadFile(path, &bytes, 100).Message(), "open: not a regular file");
    std::unique_ptr<ReadStream> read;
    EXPECT_EQ(Files().OpenRead(path, &read).Message(), "open: not a regular file");
    std::unique_ptr<WriteStream> write;
    EXPECT_FALSE(Files().OpenWrite(path, &write).ok());
    EXPECT_FALSE(Files().OpenAppend(path, &write).ok());
    EXPECT_EQ(Files().OpenReplace(path, &write).Message(), "open: not a regular file");
    FileInfo info;
    // Stat still describes what cannot be opened, and does so without an error.
    ASSERT_TRUE(Files().Stat(path, &info).ok());
    EXPECT_EQ(info.kind, FileKind::kOther);
  }
  std::unique_ptr<ReadStream> read;
  // The system itself lets a folder be opened for reading, so this error comes from the file
  // system's own check of the kind.
  EXPECT_EQ(Files().OpenRead(dir.path(), &read).Message(), "open: Is a directory");
  EXPECT_TRUE(Files().OpenRead(dir.File("missing"), &read).missing());
}

TEST(PosixFileSystemTest, ReadFileIsBounded) {
  TempDir dir;
  dir.Write("big", std::string(101, 'x'));
  std::string bytes;
  // The limit itself is allowed: 101 bytes fail against 100 and pass against 101.
  EXPECT_EQ(Files().ReadFile(dir.File("big"), &bytes, 100).code(), std::errc::file_too_large);
  ASSERT_TRUE(Files().ReadFile(dir.File("big"), &bytes, 101).ok());
  EXPECT_EQ(bytes.size(), 101u);
}

TEST(PosixFileSystemTest, RemoveFile) {
  TempDir dir;
  dir.Write("summary.json", "{}");
  EXPECT_TRUE(Files().RemoveFile(dir.File("summary.json")).ok());
  // The second call finds nothing to remove and still succeeds.
  EXPECT_TRUE(Files().RemoveFile(dir.File("summary.json")).ok());
  EXPECT_TRUE(dir.Entries().empty());
  // Linux's unlink gives EISDIR for a folder, which passes through unchanged.
  EXPECT_EQ(Files().RemoveFile(dir.path()).Message(), "remove: Is a directory");
}

TEST(PosixFileSystemTest, MakeFolderIsDoneOnceAndRefusesAFile) {
  TempDir dir;
  dir.Write("plureport.txt", "");
  EXPECT_TRUE(Files().MakeFolder(dir.File("archive")).ok());
  EXPECT_TRUE(fs::is_directory(dir.File("archive")));
  // mkdir now fails with EEXIST, and the stat after it finds a folder, so the call succeeds.
  EXPECT_TRUE(Files().MakeFolder(dir.File("archive")).ok());
  EXPECT_EQ(Files().MakeFolder(dir.File("plureport.txt")).Message(),
            "create the folder: Not a directory");
  // Only the last folder of a path is created; a missing parent is an error.
  EXPECT_TRUE(Files().MakeFolder(dir.File("missing/archive")).missing());
}

TEST(PosixFileSystemTest, ListFolderNamesEachEntryOnceAndIsBounded) {
  TempDir dir;
  dir.Write("velkcons.out", "");
  dir.Write("\xC2\xE5\xF1\xFB.txt", "");  // a Windows-1251 name, on disk in UTF-8
  fs::create_directory(dir.File("archive"));
  std::vector<fs::path> names;
  ASSERT_TRUE(Files().ListFolder(dir.path(), &names, 3).ok());
  // The system lists entries in no fixed order. Sorted by bytes, the Cyrillic name comes last, as
  // its UTF-8 bytes are above ASCII.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"archive", "velkcons.out", "Весы.txt"}));
  // Three entries against a limit of 2: the two names already collected are dropped again.
  EXPECT_EQ(Files().ListFolder(dir.path(), &names, 2).code(), std::errc::value_too_large);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(Files().ListFolder(dir.File("missing"), &names, 10).missing());
  EXPECT_EQ(Files().ListFolder(dir.File("velkcons.out"), &names, 10).code(),
            std::errc::not_a_directory);
}

TEST(PosixFileSystemTest, StaleTemporariesOfDeadProgramsAreRemoved) {
  TempDir dir;
  dir.Write("Label.lbl", "old");
  const std::string own = ".Label.lbl.tmp." + std::to_string(::getpid());
  // Run as an ordinary user, the test gets EPERM for process 1, which must also count as running.
  const std::string live = ".Label.lbl.tmp.1";  // init never ends
  // Above the highest process id that Linux gives out, so no process can have it.
  const std::string dead = ".Label.lbl.tmp.999999999";
  // The last name has a dead owner as well but belongs to another target, so it must stay.
  for (const std::string& name : {own, live, dead, std::string(".Other.lbl.tmp.999999999")}) {
    dir.Write(name, "partial");
  }
  ASSERT_TRUE(Files().RemoveStaleTemporaries(dir.File("Label.lbl")).ok());
  // Where the test's own process id sorts among the names changes from run to run, so the expected
  // list is sorted too.
  std::vector<std::string> kept = {own, live, ".Other.lbl.tmp.999999999", "Label.lbl"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Entries(), kept);
}

TEST(PosixFileSystemTest, RenameNewNeverReplacesAFile) {
  TempDir dir;
  std::unique_ptr<WriteStream> file;
  fs::path temporary;
  ASSERT_TRUE(Files().OpenTemporary(dir.File("copy.txt"), &file, &temporary).ok());
  EXPECT_EQ(temporary, dir.File(".copy.txt.tmp." + std::to_string(::getpid())));
  ASSERT_TRUE(file->Append("mine").ok());
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(dir.Read(PathText(temporary.filename())), "mine") << "committed, not renamed";
  dir.Write("copy.txt", "another's");
  // The refused rename must leave the temporary in place, because the next one still needs it.
  EXPECT_EQ(Files().RenameNew(temporary, dir.File("copy.txt")).code(), std::errc::file_exists);
  EXPECT_EQ(dir.Read("copy.txt"), "another's");
  ASSERT_TRUE(Files().RenameNew(temporary, dir.File("copy_02.txt")).ok());
  EXPECT_EQ(dir.Read("copy_02.txt"), "mine");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST(PosixFileSystemTest, LinksLeadToTheIdentityOfWhatTheyPointAt) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  dir.Write("real/plureport.txt", "");
  fs::create_directory_symlink(dir.File("real"), dir.File("linked"));
  fs::create_directory(dir.File("parent"));
  fs::create_directory_symlink(dir.File("parent"), dir.File("via"));
  fs::create_directory(dir.File("parent/child"));
  auto identity = [](const std::string& path) {
    // Stays zero when the lookup fails. Two failures would then compare equal, but the expectation
    // below has already failed the test.
    FileIdentity id;
    EXPECT_TRUE(IdentifyFile(path, &id).ok()) << path;
    return id;
  };
  EXPECT_EQ(identity(dir.File("linked")), identity(dir.File("real")));
  EXPECT_EQ(identity(dir.File("linked/plureport.txt")), identity(dir.File("real/plureport.txt")));
  EXPECT_EQ(identity(dir.File("via/child")), identity(dir.File("parent/child")));
  // ".." after a link is the link's target's parent, as the system resolves it.
  EXPECT_EQ(identity(dir.File("via/child/..")), identity(dir.File("parent")));
  EXPECT_EQ(FolderEntryKey("x/Label.lbl"), "Label.lbl");
  // POSIX compares names byte for byte, so a difference in case makes two entries.
  EXPECT_NE(FolderEntryKey("Label.lbl"), FolderEntryKey("label.lbl"));
}

}  // namespace
}  // namespace velk
