// The file system of POSIX systems: open, read, write, fsync and rename on file descriptors.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/buffered_write_stream.h"
#include "platform/file_identity.h"
#include "platform/read_whole.h"
#include "platform/temporary_name.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The default argument is evaluated at each call, so errno is read right there. A caller that has
// to close or unlink something first saves errno and passes it, as those calls can overwrite it.
Status Errno(std::string_view step, int err = errno) {
  return Status::Error(step, std::error_code(err, std::generic_category()));
}

// A folder gets the system's own EISDIR ("Is a directory"); a FIFO, device or socket gets the
// program's own error code.
Status NotRegular(std::string_view step, const struct stat& info) {
  return S_ISDIR(info.st_mode) ? Errno(step, EISDIR)
                               : Status::Error(step, NotRegularFileError());
}

// Opens `path` without ever blocking on a FIFO or a device, and keeps the descriptor only when
// it is a regular file. `info` gets its state.
Status OpenRegular(const fs::path& path, int flags, mode_t mode, std::string_view step, int* fd,
                       struct stat* info) {
  // Something other than a regular file is not even opened: opening a device can act on it.
  if (::stat(path.c_str(), info) == 0 && !S_ISREG(info->st_mode)) return NotRegular(step, *info);
  // What is at the path can change after the stat above, so the open still needs O_NONBLOCK: a
  // FIFO put there meanwhile would otherwise wait for its other end. A missing file also comes
  // this far, to be created under O_CREAT or to fail with ENOENT.
  const int opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (opened < 0) return Errno(step);
  if (::fstat(opened, info) != 0) {
    const int err = errno;
    ::close(opened);
    return Errno(step, err);
  }
  // This check is on the open descriptor, so it holds for the very file that will be read or
  // written.
  if (!S_ISREG(info->st_mode)) {
    ::close(opened);
    return NotRegular(step, *info);
  }
  // Regular files never block; later reads and writes need no special handling.
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  *fd = opened;
  return Status();
}

// One write may take only part of the bytes: when 4 of 10 are taken, the view moves on by 4 and
// the loop writes the other 6. EINTR means that nothing was taken, so the same bytes are tried
// again.
Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Errno("write");
    // A write that takes nothing and reports no error would repeat this loop forever, so it counts
    // as an I/O error.
    if (put == 0) return Errno("write", EIO);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return Status();
}

Status SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno("sync of the folder");
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may set errno itself.
  const int err = errno;
  ::close(fd);
  return synced ? Status() : Errno("sync of the folder", err);
}

// A bare name such as "report.txt" has an empty parent path, which open and opendir would refuse
// with ENOENT; "." names the same folder.
fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Owns the descriptor it is given and closes it when destroyed.
class PosixReadStream : public ReadStream {
 public:
  explicit PosixReadStream(int fd) : fd_(fd) {}
  ~PosixReadStream() override { ::close(fd_); }

  Status Read(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      const ssize_t read = ::read(fd_, buffer, size);
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) {
        *got = 0;
        return Errno("read");
      }
      *got = static_cast<size_t>(read);
      return Status();
    }
  }

 private:
  int fd_;
};

// The system calls beneath BufferedWriteStream, on a descriptor this class owns. An empty
// `temporary` means that the file is written under its own name, so there is nothing to rename or
// to remove.
class PosixWriteStream : public BufferedWriteStream {
 public:
  // `temporary` is set for a replacement of `target`.
  PosixWriteStream(int fd, fs::path target, fs::path temporary)
      : BufferedWriteStream(!temporary.empty()),
        fd_(fd),
        target_(std::move(target)),
        temporary_(std::move(temporary)) {}

  // This is what makes dropping a replacement harmless: the temporary goes and the target was
  // never touched. After a commit the temporary's name is already gone, so it is left alone.
  ~PosixWriteStream() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty() && !committed()) ::unlink(temporary_.c_str());
  }

 private:
  bool IsOpen() const override { return fd_ >= 0; }
  Status WriteAll(std::string_view bytes) override { return velk::WriteAll(fd_, bytes); }
  Status Sync() override { return ::fsync(fd_) == 0 ? Status() : Errno("sync"); }

  Status Close() override {
    const int closed = ::close(fd_);
    const int err = errno;
    // Cleared even when close fails: the number may soon belong to another open file, which a
    // second close in the destructor would hit.
    fd_ = -1;
    return closed == 0 ? Status() : Errno("close", err);
  }

  // The rename is atomic because both names are in one folder, so a reader finds either the old
  // file or the new one.
  Status PutInPlace() override {
    return ::rename(temporary_.c_str(), target_.c_str()) == 0 ? Status() : Errno("rename");
  }

  // The file's name is only safe once the folder's entry for it is on disk too.
  Status SyncName() override { return SyncFolder(FolderOf(target_)); }

  int fd_;
  fs::path target_;
  fs::path temporary_;
};

class PosixFileSystem : public FileSystem {
 public:
  Status Stat(const fs::path& path, FileInfo* info) override {
    *info = FileInfo();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      const int err = errno;
      // Nothing there is an answer and no error: `info` keeps kMissing. ENOTDIR is the case of a
      // path like a.txt/b, where a file stands in place of a folder.
      if (err == ENOENT || err == ENOTDIR) return Status();
      return Errno("stat", err);
    }
    if (S_ISREG(st.st_mode)) {
      info->kind = FileKind::kRegular;
      info->size = static_cast<uint64_t>(st.st_size);
    } else {
      info->kind = S_ISDIR(st.st_mode) ? FileKind::kFolder : FileKind::kOther;
    }
    return Status();
  }

  Status ReadFile(const fs::path& path, std::string* bytes, size_t max_bytes) override {
    bytes->clear();
    int fd = -1;
    struct stat st {};
    Status status = OpenRegular(path, O_RDONLY, 0, "open", &fd, &st);
    if (!status.ok()) return status;
    // The stream owns the descriptor from here on and closes it on return, whether the reading
    // succeeds or not.
    PosixReadStream stream(fd);
    return ReadWhole(stream, static_cast<uint64_t>(st.st_size), max_bytes, bytes);
  }

  Status OpenRead(const fs::path& path, std::unique_ptr<ReadStream>* stream) override {
    int fd = -1;
    struct stat st {};
    Status status = OpenRegular(path, O_RDONLY, 0, "open", &fd, &st);
    if (status.ok()) *stream = std::make_unique<PosixReadStream>(fd);
    return status;
  }

  Status OpenWrite(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    int fd = -1;
    struct stat st {};
    // Emptied only once it is known to be a regular file.
    Status status = OpenRegular(path, O_WRONLY | O_CREAT, 0666, "open", &fd, &st);
    if (!status.ok()) return status;
    if (::ftruncate(fd, 0) != 0) {
      status = Errno("open");
      ::close(fd);
      return status;
    }
    *stream = std::make_unique<PosixWriteStream>(fd, path, fs::path());
    return Status();
  }

  Status OpenAppend(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    int fd = -1;
    struct stat st {};
    // With O_APPEND the system moves to the end of the file at each write, so bytes that another
    // program has added meanwhile are not overwritten.
    Status status = OpenRegular(path, O_WRONLY | O_CREAT | O_APPEND, 0666, "open", &fd, &st);
    if (status.ok()) *stream = std::make_unique<PosixWriteStream>(fd, path, fs::path());
    return status;
  }

  Status OpenReplace(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    // Without this check the stat below would fail with ENOENT and the empty path would pass for a
    // new file.
    if (path.empty()) return Errno("open", ENOENT);
    // The file keeps its permission bits; a file that its owner made read-only is never
    // replaced, even where the folder would allow the rename.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // Only a missing file may be created. Any other failure, such as a folder that may not be
    // searched, leaves unknown what would be replaced.
    if (!exists && errno != ENOENT) return Errno("open");
    fs::path target = path;
    if (exists) {
      if (!S_ISREG(st.st_mode)) return NotRegular("open", st);
      // Refuses a file without a single write bit: 0444 & 0222 is 0, while 0640 & 0222 leaves
      // 0200. The access call below is not enough, as it lets root write to such a file.
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Errno("open", EACCES);
      if (::access(path.c_str(), W_OK) != 0) return Errno("open");
      // Replace the file a symbolic link points to, not the link.
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
    }
    // Named after the resolved target, so that it lies in the real file's folder and not the
    // link's. The process id keeps running programs apart and tells RemoveStaleTemporaries whose
    // file it is.
    const fs::path temporary = TemporaryPath(target, static_cast<uint32_t>(::getpid()));
    ::unlink(temporary.c_str());
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    // O_EXCL makes sure that the file is new and that no symbolic link is followed; a leftover
    // under this name was unlinked just before.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return Errno("open");
    // The umask cuts the mode given to open: under 077 a 0640 file would come out as 0600. fchmod
    // sets the bits exactly.
    if (exists && ::fchmod(fd, mode) != 0) {
      const Status status = Errno("open");
      ::close(fd);
      ::unlink(temporary.c_str());
      return status;
    }
    *stream = std::make_unique<PosixWriteStream>(fd, target, temporary);
    return Status();
  }

  // The stream gets the temporary as its target and no temporary of its own, so Commit syncs it
  // without a rename and the destructor does not remove it.
  Status OpenTemporary(const fs::path& path, std::unique_ptr<WriteStream>* stream,
                           fs::path* temporary) override {
    if (path.empty()) return Errno("open", ENOENT);
    *temporary = TemporaryPath(path, static_cast<uint32_t>(::getpid()));
    ::unlink(temporary->c_str());
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Errno("open");
    *stream = std::make_unique<PosixWriteStream>(fd, *temporary, fs::path());
    return Status();
  }

  Status RenameNew(const fs::path& from, const fs::path& to) override {
    // The check for a free name and the rename are one step in the system, so a file created at
    // the last moment is not overwritten either.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      // Some file systems (older NFS, some FUSE ones) refuse the flag; a hard link refuses an
      // existing name everywhere.
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Errno("rename");
      if (::link(from.c_str(), to.c_str()) != 0) return Errno("rename");
      // After the link the file has both names. If the old one cannot be removed, the new one is
      // taken back, so that a failure leaves the file under `from`.
      if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return Errno("rename", err);
      }
    }
    // Both names are in this folder, so one sync covers the old name's removal and the new name's
    // entry.
    return SyncFolder(FolderOf(to));
  }

  Status RemoveFile(const fs::path& path) override {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Status();
    return Errno("remove");
  }

  Status MakeFolder(const fs::path& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) {
      if (errno != EEXIST) return Errno("create the folder");
      struct stat info;
      // EEXIST does not say what is there. stat follows links, so a link to a folder counts as the
      // folder, and a link that leads nowhere fails here.
      if (::stat(path.c_str(), &info) != 0) return Errno("create the folder");
      return S_ISDIR(info.st_mode) ? Status() : Errno("create the folder", ENOTDIR);
    }
    // The new folder's name lives in its parent: without this sync a power cut can lose the
    // folder and every file synced into it.
    return SyncFolder(FolderOf(path));
  }

  Status RemoveStaleTemporaries(const fs::path& path) override {
    fs::path target = path;
    // Follows a link as OpenReplace does, because the temporaries lie beside the real file. For a
    // missing file realpath fails and the path itself is used, again as there.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    const fs::path folder = FolderOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno == ENOENT ? Status() : Errno("list");
    Status status;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      const std::optional<uint32_t> owner = TemporaryOwner(target, name);
      if (!owner) continue;
      // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it runs
      // under another user, so ESRCH alone lets the file be removed.
      const pid_t pid = static_cast<pid_t>(*owner);
      // A temporary of a program still running is its own business.
      if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
      // A failure does not stop the loop; the first one is reported at the end.
      if (::unlink((folder / std::string(name)).c_str()) != 0 && status.ok()) {
        status = Errno("remove");
      }
    }
    ::closedir(dir);
    return status;
  }

  Status ListFolder(const fs::path& folder, std::vector<fs::path>* names,
                        size_t max_entries) override {
    names->clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Errno("list");
    Status status;
    // readdir returns null both at the end and on an error; only errno tells the two apart, so it
    // must start at 0.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Tested before adding, so a folder of exactly `max_entries` passes: with a limit of 2 it is
      // the third name that fails.
      if (names->size() == max_entries) {
        status = Errno("list", EOVERFLOW);
        break;
      }
      names->emplace_back(name);
    }
    if (status.ok() && errno != 0) status = Errno("list");
    ::closedir(dir);
    // A caller gets the whole list or none of it.
    if (!status.ok()) names->clear();
    return status;
  }

  fs::path CurrentFolder() override {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? fs::path(buffer) : fs::path();
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  static PosixFileSystem file_system;
  return file_system;
}

Status IdentifyFile(const fs::path& path, FileIdentity* identity) {
  struct stat st {};
  // Unlike Stat, this reports a missing path as an error, and `identity` is not written on
  // failure.
  if (::stat(path.c_str(), &st) != 0) return Errno("stat");
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->file = static_cast<uint64_t>(st.st_ino);
  return Status();
}

std::string FolderEntryKey(const fs::path& path) { return path.filename().string(); }

}  // namespace velk
