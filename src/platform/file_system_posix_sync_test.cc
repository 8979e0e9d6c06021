// The system calls by which the POSIX file system makes a write durable, in the order it makes
// them. This program defines fsync, fdatasync and rename itself, so that the file system's calls
// reach these first: each notes the call while a test records, then hands it to the C library.
// A program of its own, as every call of the process goes through them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/platform/scratch_folder.h"

namespace {

struct SyscallNote {
  enum class Kind { kSync, kRename } kind;
  struct stat synced;  // what was synced, as it was then
  std::string from;    // of a rename
  std::string to;
};

bool recording = false;
std::vector<SyscallNote>& Notes() {
  static std::vector<SyscallNote> notes;
  return notes;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int NoteSync(int fd, const char* name) {
  if (recording) {
    SyscallNote note{SyscallNote::Kind::kSync, {}, "", ""};
    if (::fstat(fd, &note.synced) == 0) Notes().push_back(note);
  }
  return Next<int (*)(int)>(name)(fd);
}

}  // namespace

extern "C" int fsync(int fd) { return NoteSync(fd, "fsync"); }
extern "C" int fdatasync(int fd) { return NoteSync(fd, "fdatasync"); }

extern "C" int rename(const char* from, const char* to) noexcept {
  if (recording) Notes().push_back({SyscallNote::Kind::kRename, {}, from, to});
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

namespace velk {
namespace {

namespace fs = std::filesystem;

bool SameFile(const struct stat& a, const fs::path& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The notes as lines, naming the files by what they are once the write is committed.
std::vector<std::string> Describe(const fs::path& target) {
  std::vector<std::string> lines;
  for (const SyscallNote& note : Notes()) {
    if (note.kind == SyscallNote::Kind::kRename) {
      const fs::path from = note.from;
      const bool temporary = from != target && from.parent_path() == target.parent_path();
      lines.push_back("rename " + (temporary ? std::string("a temporary") : note.from) + " over " +
                      (note.to == target ? target.filename().string() : note.to));
    } else if (SameFile(note.synced, target)) {
      lines.push_back("sync " + target.filename().string() + ", " +
                      std::to_string(note.synced.st_size) + " bytes");
    } else if (SameFile(note.synced, target.parent_path())) {
      lines.push_back("sync its folder");
    } else {
      lines.push_back("sync something else");
    }
  }
  return lines;
}

// Bytes reach the disk before the name points at them, and the folder's entry for the name
// after the rename: a power cut at any moment leaves the old file or the whole new one.
TEST(PosixDurableWriteTest, SyncsTheFileThenRenamesThenSyncsTheFolder) {
  struct Case {
    const char* name;
    bool replace;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"replacement",
       true,
       {"sync report.txt, 17 bytes", "rename a temporary over report.txt", "sync its folder"}},
      {"write in place", false, {"sync report.txt, 17 bytes", "sync its folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("report.txt", "yesterday\r\n");
    // As the file system names it: symbolic links on the way resolved.
    const fs::path target = fs::canonical(dir.File("report.txt"));
    Notes().clear();
    recording = true;
    std::unique_ptr<WriteStream> stream;
    Status status =
        c.replace ? Disk().OpenReplace(target, &stream) : Disk().OpenWrite(target, &stream);
    if (status.ok()) status = stream->Append("1;Bread\r\n2;Milk\r\n");
    if (status.ok()) status = stream->Commit();
    recording = false;
    ASSERT_TRUE(status.ok()) << status.Message();
    EXPECT_EQ(Describe(target), c.calls);
    EXPECT_EQ(dir.Read("report.txt"), "1;Bread\r\n2;Milk\r\n");
  }
}

}  // namespace
}  // namespace velk
