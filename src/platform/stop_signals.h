// The two ways a program meets SIGINT and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the closing
// console): a server takes them as a request to stop and ends by itself (StopOnSignals), while a
// batch program ends at once, as these signals end it, but may first put one file in place so
// that what it wrote there last does not outlive it as its word (ReplaceOnStop). A program uses
// one of the two.
#ifndef VELKCONS_PLATFORM_STOP_SIGNALS_H_
#define VELKCONS_PLATFORM_STOP_SIGNALS_H_

#include <atomic>
#include <filesystem>
#include <string_view>

namespace velk {

// Installs the handlers (once) and gives the flag they set. On POSIX it also ignores SIGPIPE, so
// that a vanished reader shows up as a failed write instead of ending the process.
const std::atomic<bool>& StopOnSignals();

// From now on, such a signal replaces the file at `path` whole with `bytes` (a temporary file
// beside it, synced and renamed over it, as FileSystem's replacement does) before the process
// ends as the signal ends it. Each call takes the place of the one before; an empty path asks for
// nothing more. Called from the thread that takes the signals: on POSIX they wait while it runs.
void ReplaceOnStop(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_STOP_SIGNALS_H_
