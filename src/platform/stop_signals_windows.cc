#include "platform/stop_signals.h"

#include <windows.h>
// The system's ReplaceFile is not the one meant here.
#undef ReplaceFile

#include <mutex>
#include <string>

#include "platform/file_system.h"

namespace velk {
namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the console handler needs a lock-free flag");

// Runs on a thread of its own that the system starts. Ctrl+C and Ctrl+Break are taken: the
// server then ends by itself. Closing the console window, logoff and shutdown end the process
// when the handler returns, so those only ask.
BOOL WINAPI RequestStop(DWORD event) {
  stop_requested = true;
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// What ReplaceOnStop asked for. The handler runs beside the program's own thread, so both take
// the lock.
struct StopFile {
  std::mutex lock;
  std::filesystem::path path;  // empty: nothing to write
  std::string bytes;
};

StopFile& TheStopFile() {
  static StopFile* file = new StopFile;  // never destroyed: a handler may run during the exit
  return *file;
}

// Writes the file, then lets the system's own handler end the process as the event ends it.
BOOL WINAPI WriteStopFile(DWORD) {
  StopFile& file = TheStopFile();
  std::lock_guard<std::mutex> held(file.lock);
  if (!file.path.empty()) {
    ReplaceFile(FileSystem::Default(), file.path, file.bytes);
    file.path.clear();
  }
  return FALSE;
}

}  // namespace

const std::atomic<bool>& StopOnSignals() {
  static const bool installed = SetConsoleCtrlHandler(RequestStop, TRUE) != 0;
  (void)installed;
  return stop_requested;
}

void ReplaceOnStop(const std::filesystem::path& path, std::string_view bytes) {
  static const bool installed = SetConsoleCtrlHandler(WriteStopFile, TRUE) != 0;
  (void)installed;
  StopFile& file = TheStopFile();
  std::lock_guard<std::mutex> held(file.lock);
  file.path = path;
  file.bytes.assign(bytes);
}

}  // namespace velk
