#include "platform/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/temporary_name.h"

namespace velk {
namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void RequestStop(int) { stop_requested = true; }

// What ReplaceOnStop asked for, all of it settled before a signal can come: the handler only
// makes system calls that are safe in a signal handler.
struct StopFile {
  bool armed = false;
  std::string target;     // the file a symbolic link at the path points to, as a replacement does
  std::string temporary;  // beside it
  std::string bytes;
  mode_t mode = 0666;
};
// Never destroyed: a signal may come while the program ends.
StopFile& stop_file = *new StopFile;

void WriteStopFile(int signal) {
  const int saved_errno = errno;
  if (stop_file.armed) {
    const int fd = ::open(stop_file.temporary.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, stop_file.mode);
    if (fd >= 0) {
      bool written = true;
      for (size_t done = 0; written && done < stop_file.bytes.size();) {
        const ssize_t put =
            ::write(fd, stop_file.bytes.data() + done, stop_file.bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += static_cast<size_t>(put);
      }
      written = written && ::fsync(fd) == 0;
      written = ::close(fd) == 0 && written;
      if (!written || ::rename(stop_file.temporary.c_str(), stop_file.target.c_str()) != 0) {
        ::unlink(stop_file.temporary.c_str());
      }
    }
  }
  errno = saved_errno;
  // The handler was reset on entry: the signal, raised again, ends the process as it would have.
  ::raise(signal);
}

// Keeps SIGINT and SIGTERM waiting while it lives, so that the handler never sees a half-made
// StopFile.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

const std::atomic<bool>& StopOnSignals() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)installed;
  return stop_requested;
}

void ReplaceOnStop(const std::filesystem::path& path, std::string_view bytes) {
  SignalsHeld held;
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = WriteStopFile;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
  }();
  (void)installed;
  stop_file.armed = !path.empty();
  if (!stop_file.armed) return;
  stop_file.target = path.string();
  stop_file.mode = 0666;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    stop_file.mode = st.st_mode & 07777;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      stop_file.target = real;
      std::free(real);
    }
  }
  stop_file.temporary = TemporaryPath(stop_file.target, static_cast<uint32_t>(::getpid())).string();
  stop_file.bytes.assign(bytes);
}

}  // namespace velk
