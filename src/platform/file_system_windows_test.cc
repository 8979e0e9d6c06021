// The Windows file system on a real disk (under Wine in the cross build).
#include <gtest/gtest.h>
#include <windows.h>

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

// Sorted, because a folder is walked in no fixed order and the tests compare whole lists.
// Subfolders are named but not entered.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(dir.path()))) {
    names.push_back(PathText(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the message of the first step that fails, or the empty text the tests expect on success. A
// failed Append skips the Commit. The caller still owns the stream afterwards.
std::string Write(std::unique_ptr<WriteStream>& file, std::string_view bytes) {
  Status status = file->Append(bytes);
  if (status.ok()) status = file->Commit();
  return status.Message();
}

TEST(WindowsFileSystemTest, BytesStayAsWrittenAndLinesEndAsGiven) {
  TempDir dir;
  // Far longer than the new text, so a tail of the old bytes would show if OpenWrite did not empty
  // the file.
  dir.Write("report.txt", std::string(200000, 'o'));
  // A C runtime text mode would turn a lone LF into CR LF on writing and take 0x1A for the end of
  // the file on reading.
  const std::string bytes = "1;\xCC\xEE\xEB\xEE\xEA\xEE;\r\n2;\n3;\r\r\n\x1A;end";
  std::unique_ptr<WriteStream> file;
  ASSERT_TRUE(Files().OpenWrite(FsPath(dir.File("report.txt")), &file).ok());
  EXPECT_EQ(Write(file, bytes), "");
  EXPECT_EQ(dir.Read("report.txt"), bytes);
  ASSERT_TRUE(Files().OpenAppend(FsPath(dir.File("report.txt")), &file).ok());
  EXPECT_EQ(Write(file, "more\r\n"), "");
  std::string read;
  ASSERT_TRUE(Files().ReadFile(FsPath(dir.File("report.txt")), &read, 1000).ok());
  EXPECT_EQ(read, bytes + "more\r\n");
}

// The C runtime's rename refuses an existing target; a replacement must not.
TEST(WindowsFileSystemTest, ReplacementTakesThePlaceOfTheOldFileOnlyWhenCommitted) {
  TempDir dir;
  dir.Write("Label.lbl", "old");
  const fs::path path = FsPath(dir.File("Label.lbl"));
  {
    // The inner block destroys the stream after Finish but without Commit, so its destructor has
    // to delete the temporary.
    std::unique_ptr<WriteStream> dropped;
    ASSERT_TRUE(Files().OpenReplace(path, &dropped).ok());
    ASSERT_TRUE(dropped->Append("never").ok());
    ASSERT_TRUE(dropped->Finish().ok());
  }
  EXPECT_EQ(dir.Read("Label.lbl"), "old");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"Label.lbl"});
  std::unique_ptr<WriteStream> file;
  ASSERT_TRUE(Files().OpenReplace(path, &file).ok());
  ASSERT_TRUE(file->Append("new\r\n").ok());
  ASSERT_TRUE(file->Finish().ok());
  // Finish leaves the target alone; the rename comes only with Commit.
  EXPECT_EQ(dir.Read("Label.lbl"), "old");
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(dir.Read("Label.lbl"), "new\r\n");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"Label.lbl"});

  // A file made read-only stays as it is.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The attribute is checked before a temporary is made, and on failure `file` is not reassigned.
  EXPECT_EQ(Files().OpenReplace(path, &file).Message(), "open: Permission denied");
  // DeleteFileW refuses a read-only file, so the attribute is taken off again.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows-1251 names reach the file of that name through the wide API, whatever the code page.
TEST(WindowsFileSystemTest, CyrillicNamesNameTheirFile) {
  TempDir dir;
  const fs::path path = JoinWorkPath(FsPath(dir.path()), "\xD2\xE5\xF1\xF2\\\xCC\xEE.txt");
  // OpenReplace creates no folders, so the parent has to be there first.
  fs::create_directory(path.parent_path());
  std::unique_ptr<WriteStream> file;
  ASSERT_TRUE(Files().OpenReplace(path, &file).ok());
  EXPECT_EQ(Write(file, "x"), "");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"Тест"});
  EXPECT_EQ(ReadFileBytes(dir.path() + "\\Тест\\Мо.txt"), "x");
  EXPECT_TRUE(FileExists(Files(), path));
}

TEST(WindowsFileSystemTest, DevicesAndFoldersAreNotFiles) {
  TempDir dir;
  std::string bytes;
  // NUL can be opened, but GetFileType does not report a disk for it, and that gives this message.
  EXPECT_EQ(Files().ReadFile(fs::path(L"NUL"), &bytes, 100).Message(), "open: not a regular file");
  // Every folder seems to hold the devices; the console may not even open.
  for (const fs::path& device : {fs::path(L"NUL"), FsPath(dir.File("CON"))}) {
    SCOPED_TRACE(PathText(device));
    EXPECT_FALSE(Files().ReadFile(device, &bytes, 100).ok());
    std::unique_ptr<WriteStream> write;
    EXPECT_FALSE(Files().OpenWrite(device, &write).ok());
    EXPECT_FALSE(Files().OpenReplace(device, &write).ok());
  }
  std::unique_ptr<ReadStream> read;
  // The attributes are looked at before CreateFileW, which would fail on a folder with access
  // denied and so hide the real reason.
  EXPECT_EQ(Files().OpenRead(FsPath(dir.path()), &read).Message(), "open: Is a directory");
  EXPECT_TRUE(Files().OpenRead(FsPath(dir.File("missing")), &read).missing());
  FileInfo info;
  ASSERT_TRUE(Files().Stat(FsPath(dir.path()), &info).ok());
  EXPECT_EQ(info.kind, FileKind::kFolder);
  EXPECT_FALSE(FileExists(Files(), FsPath(dir.File("missing"))));
}

TEST(WindowsFileSystemTest, StaleTemporariesOfDeadProgramsAreRemoved) {
  TempDir dir;
  dir.Write("Label.lbl", "old");
  const std::string own = ".Label.lbl.tmp." + std::to_string(GetCurrentProcessId());
  // No running process is expected to have this id. OpenProcess then fails with
  // ERROR_INVALID_PARAMETER, which ProcessRuns takes to mean that the owner is gone.
  const std::string dead = ".Label.lbl.tmp.999999999";
  // The third name has the same dead owner but belongs to another target, so cleaning up for
  // Label.lbl must leave it.
  for (const std::string& name : {own, dead, std::string(".Other.lbl.tmp.999999999")}) {
    dir.Write(name, "partial");
  }
  ASSERT_TRUE(Files().RemoveStaleTemporaries(FsPath(dir.File("Label.lbl"))).ok());
  std::vector<std::string> kept = {own, ".Other.lbl.tmp.999999999", "Label.lbl"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(dir), kept);

  EXPECT_TRUE(Files().RemoveFile(FsPath(dir.File(own))).ok());
  EXPECT_TRUE(Files().RemoveFile(FsPath(dir.File(own))).ok()) << "a missing file is no error";
  // DeleteFileW answers access denied for a folder, which GenericError turns into this message.
  EXPECT_EQ(Files().RemoveFile(FsPath(dir.path())).Message(), "remove: Permission denied");
}

TEST(WindowsFileSystemTest, RenameNewNeverReplacesAFile) {
  TempDir dir;
  std::unique_ptr<WriteStream> file;
  fs::path temporary;
  // The stream's target is the temporary itself, so Commit leaves the file under that name for
  // RenameNew to move.
  ASSERT_TRUE(Files().OpenTemporary(FsPath(dir.File("copy.txt")), &file, &temporary).ok());
  ASSERT_TRUE(file->Append("mine").ok());
  ASSERT_TRUE(file->Commit().ok());
  dir.Write("copy.txt", "another's");
  EXPECT_EQ(Files().RenameNew(temporary, FsPath(dir.File("copy.txt"))).code(),
            std::errc::file_exists);
  EXPECT_EQ(dir.Read("copy.txt"), "another's");
  // The refused rename left the temporary where it was, so it can still be moved to a free name.
  ASSERT_TRUE(Files().RenameNew(temporary, FsPath(dir.File("copy_02.txt"))).ok());
  EXPECT_EQ(dir.Read("copy_02.txt"), "mine");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"copy.txt", "copy_02.txt"}));
}

TEST(WindowsFileSystemTest, MakeFolderIsDoneOnceAndRefusesAFile) {
  TempDir dir;
  dir.Write("plureport.txt", "");
  EXPECT_TRUE(Files().MakeFolder(FsPath(dir.File("archive"))).ok());
  EXPECT_TRUE(fs::is_directory(FsPath(dir.File("archive"))));
  // CreateDirectoryW reports that the name exists; MakeFolder then accepts it only if the
  // attributes show a folder.
  EXPECT_TRUE(Files().MakeFolder(FsPath(dir.File("archive"))).ok());
  EXPECT_EQ(Files().MakeFolder(FsPath(dir.File("plureport.txt"))).Message(),
            "create the folder: Not a directory");
  // Only the last folder of a path is made, so a missing parent is an error.
  EXPECT_TRUE(Files().MakeFolder(FsPath(dir.File("missing/archive"))).missing());
}

TEST(WindowsFileSystemTest, ListFolderNamesEachEntryOnceAndIsBounded) {
  TempDir dir;
  dir.Write("velkcons.out", "");
  dir.Write("\xC2\xE5\xF1\xFB.txt", "");  // a Windows-1251 name
  fs::create_directory(FsPath(dir.File("archive")));
  std::vector<fs::path> names;
  // A limit equal to the number of entries is enough: "." and ".." are not counted, and only a
  // fourth entry would fail.
  ASSERT_TRUE(Files().ListFolder(FsPath(dir.path()), &names, 3).ok());
  std::vector<std::string> texts;
  for (const fs::path& name : names) texts.push_back(PathText(name));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, Entries(dir));
  // Here the third entry meets a list already holding two, so the call fails and clears the names
  // rather than return part of them.
  EXPECT_EQ(Files().ListFolder(FsPath(dir.path()), &names, 2).code(), std::errc::value_too_large);
  EXPECT_TRUE(Files().ListFolder(FsPath(dir.File("missing")), &names, 10).missing());
}

TEST(WindowsFileSystemTest, CurrentFolderIsTheWideName) {
  const fs::path folder = Files().CurrentFolder();
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(folder, fs::current_path());
}

TEST(WindowsFileSystemTest, NamesCompareWithoutCaseAndDevicesHaveNoIdentity) {
  // Only the last part of the path goes into the key, so the folder "x" makes no difference.
  EXPECT_EQ(FolderEntryKey(FsPath("x\\Label.lbl")), FolderEntryKey(FsPath("LABEL.LBL")));
  // The upper case must cover Cyrillic letters too, not just ASCII.
  EXPECT_EQ(FolderEntryKey(FsPath("Цены.txt")), FolderEntryKey(FsPath("ЦЕНЫ.TXT")));
  EXPECT_NE(FolderEntryKey(FsPath("Label.lbl")), FolderEntryKey(FsPath("Label.dat")));
  TempDir dir;
  FileIdentity identity;
  EXPECT_FALSE(IdentifyFile(FsPath(dir.File("NUL")), &identity).ok());
}

}  // namespace
}  // namespace velk
