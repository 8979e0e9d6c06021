#include "loader/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velk {
namespace {

// Lines collect in memory up to this size before they go to the file.
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReportFile::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  directory_ = parent.empty() ? "." : parent.string();
  return true;
}

bool ReportFile::Write(std::string_view bytes) {
  if (!error_.empty() || fd_ < 0) return false;
  buffer_.append(bytes);
  return buffer_.size() < kBufferBytes || Drain();
}

bool ReportFile::Drain() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail("write");
    }
    done += static_cast<size_t>(written);
  }
  buffer_.clear();
  return true;
}

bool ReportFile::Commit() {
  if (fd_ < 0) return false;
  if (error_.empty() && Drain() && ::fsync(fd_) != 0) Fail("sync");
  // A failed close may be the first sign of a lost write (on network file systems, say).
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && error_.empty()) Fail("close");
  if (!error_.empty()) return false;
  // A file created by this run is only safe once the folder's entry for it is on disk too.
  int folder = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail("sync of the folder");
  bool synced = ::fsync(folder) == 0;
  if (!synced) Fail("sync of the folder");
  ::close(folder);
  return synced;
}

bool ReportFile::Fail(std::string_view step) {
  error_ = std::string(step) + ": " + std::strerror(errno);
  return false;
}

}  // namespace velk
