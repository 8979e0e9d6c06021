// The file system of POSIX systems: open, read, write, fsync and rename on file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/file_system.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Bytes collect in memory up to this size before they go to the file.
constexpr size_t kWriteBufferBytes = 64 * 1024;

constexpr std::string_view kTemporaryMark = ".tmp.";

FileStatus Errno(std::string_view step, int err = errno) {
  return FileStatus::Error(step, std::error_code(err, std::generic_category()));
}

FileStatus NotRegular(std::string_view step, const struct stat& info) {
  return S_ISDIR(info.st_mode) ? Errno(step, EISDIR)
                               : FileStatus::Error(step, NotRegularFileError());
}

// Opens `path` without ever blocking on a FIFO or a device, and keeps the descriptor only when
// it is a regular file. `info` gets its state.
FileStatus OpenRegular(const fs::path& path, int flags, mode_t mode, std::string_view step, int* fd,
                       struct stat* info) {
  // Something other than a regular file is not even opened: opening a device can act on it.
  if (::stat(path.c_str(), info) == 0 && !S_ISREG(info->st_mode)) return NotRegular(step, *info);
  const int opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (opened < 0) return Errno(step);
  if (::fstat(opened, info) != 0) {
    const int err = errno;
    ::close(opened);
    return Errno(step, err);
  }
  if (!S_ISREG(info->st_mode)) {
    ::close(opened);
    return NotRegular(step, *info);
  }
  // Regular files never block; later reads and writes need no special handling.
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  *fd = opened;
  return FileStatus();
}

FileStatus WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Errno("write");
    if (put == 0) return Errno("write", EIO);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return FileStatus();
}

FileStatus SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno("sync of the folder");
  const bool synced = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  return synced ? FileStatus() : Errno("sync of the folder", err);
}

fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The prefix of the temporary files that replace `target`: ".<name>.tmp." in its folder.
std::string TemporaryPrefix(const fs::path& target) {
  return "." + target.filename().string() + std::string(kTemporaryMark);
}

class PosixReadStream : public ReadStream {
 public:
  explicit PosixReadStream(int fd) : fd_(fd) {}
  ~PosixReadStream() override { ::close(fd_); }

  FileStatus Read(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      const ssize_t read = ::read(fd_, buffer, size);
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) {
        *got = 0;
        return Errno("read");
      }
      *got = static_cast<size_t>(read);
      return FileStatus();
    }
  }

 private:
  int fd_;
};

class PosixWriteStream : public WriteStream {
 public:
  // `temporary` is set for a replacement of `target`.
  PosixWriteStream(int fd, fs::path target, fs::path temporary)
      : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}

  ~PosixWriteStream() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
  }

  FileStatus Append(std::string_view bytes) override {
    if (!status_.ok() || fd_ < 0) return Sticky();
    buffer_.append(bytes);
    return buffer_.size() < kWriteBufferBytes ? FileStatus() : Flush();
  }

  FileStatus Flush() override {
    if (!status_.ok() || fd_ < 0) return Sticky();
    status_ = WriteAll(fd_, buffer_);
    buffer_.clear();
    return status_;
  }

  FileStatus Finish() override {
    if (fd_ < 0) return Sticky();
    if (status_.ok()) Flush();
    if (status_.ok() && ::fsync(fd_) != 0) status_ = Errno("sync");
    // A failed close may be the first sign of a lost write (on network file systems, say).
    const int closed = ::close(fd_);
    const int err = errno;
    fd_ = -1;
    if (closed != 0 && status_.ok()) status_ = Errno("close", err);
    return status_;
  }

  FileStatus Commit() override {
    if (fd_ >= 0) Finish();
    if (!status_.ok() || committed_) return status_;
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      status_ = Errno("rename");
      return status_;
    }
    committed_ = true;
    // The file's name is only safe once the folder's entry for it is on disk too.
    status_ = SyncFolder(FolderOf(target_));
    return status_;
  }

 private:
  FileStatus Sticky() const {
    return status_.ok() ? FileStatus::Error("write", std::errc::bad_file_descriptor) : status_;
  }

  int fd_;
  fs::path target_;
  fs::path temporary_;
  std::string buffer_;
  FileStatus status_;
  bool committed_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  FileStatus Stat(const fs::path& path, FileInfo* info) override {
    *info = FileInfo();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR) return FileStatus();
      return Errno("stat", err);
    }
    if (S_ISREG(st.st_mode)) {
      info->kind = FileKind::kRegular;
      info->size = static_cast<uint64_t>(st.st_size);
    } else {
      info->kind = S_ISDIR(st.st_mode) ? FileKind::kFolder : FileKind::kOther;
    }
    return FileStatus();
  }

  FileStatus ReadFile(const fs::path& path, std::string* bytes, size_t max_bytes) override {
    bytes->clear();
    int fd = -1;
    struct stat st {};
    FileStatus status = OpenRegular(path, O_RDONLY, 0, "open", &fd, &st);
    if (!status.ok()) return status;
    PosixReadStream stream(fd);
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return Errno("read", EFBIG);
    bytes->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      size_t got = 0;
      status = stream.Read(buffer, sizeof buffer, &got);
      if (!status.ok()) return status;
      if (got == 0) return FileStatus();
      if (bytes->size() + got > max_bytes) return Errno("read", EFBIG);
      bytes->append(buffer, got);
    }
  }

  FileStatus OpenRead(const fs::path& path, std::unique_ptr<ReadStream>* stream) override {
    int fd = -1;
    struct stat st {};
    FileStatus status = OpenRegular(path, O_RDONLY, 0, "open", &fd, &st);
    if (status.ok()) *stream = std::make_unique<PosixReadStream>(fd);
    return status;
  }

  FileStatus OpenWrite(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    int fd = -1;
    struct stat st {};
    // Emptied only once it is known to be a regular file.
    FileStatus status = OpenRegular(path, O_WRONLY | O_CREAT, 0666, "open", &fd, &st);
    if (!status.ok()) return status;
    if (::ftruncate(fd, 0) != 0) {
      status = Errno("open");
      ::close(fd);
      return status;
    }
    *stream = std::make_unique<PosixWriteStream>(fd, path, fs::path());
    return FileStatus();
  }

  FileStatus OpenAppend(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    int fd = -1;
    struct stat st {};
    FileStatus status = OpenRegular(path, O_WRONLY | O_CREAT | O_APPEND, 0666, "open", &fd, &st);
    if (status.ok()) *stream = std::make_unique<PosixWriteStream>(fd, path, fs::path());
    return status;
  }

  FileStatus OpenReplace(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    if (path.empty()) return Errno("open", ENOENT);
    // The file keeps its permission bits; a file that its owner made read-only is never
    // replaced, even where the folder would allow the rename.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Errno("open");
    fs::path target = path;
    if (exists) {
      if (!S_ISREG(st.st_mode)) return NotRegular("open", st);
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Errno("open", EACCES);
      if (::access(path.c_str(), W_OK) != 0) return Errno("open");
      // Replace the file a symbolic link points to, not the link.
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
    }
    const fs::path temporary =
        target.parent_path() / (TemporaryPrefix(target) + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return Errno("open");
    if (exists && ::fchmod(fd, mode) != 0) {
      const FileStatus status = Errno("open");
      ::close(fd);
      ::unlink(temporary.c_str());
      return status;
    }
    *stream = std::make_unique<PosixWriteStream>(fd, target, temporary);
    return FileStatus();
  }

  FileStatus RemoveFile(const fs::path& path) override {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return FileStatus();
    return Errno("remove");
  }

  FileStatus RemoveStaleTemporaries(const fs::path& path) override {
    fs::path target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    const fs::path folder = FolderOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno == ENOENT ? FileStatus() : Errno("list");
    const std::string prefix = TemporaryPrefix(target);
    FileStatus status;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!name.starts_with(prefix)) continue;
      const std::string_view digits = name.substr(prefix.size());
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos) {
        continue;
      }
      const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
      // A temporary of a program still running is its own business.
      if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
      if (::unlink((folder / std::string(name)).c_str()) != 0 && status.ok()) {
        status = Errno("remove");
      }
    }
    ::closedir(dir);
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

}  // namespace velk
