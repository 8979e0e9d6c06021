// The process-wide stop request of a server: set by SIGINT or SIGTERM on POSIX, by Ctrl+C,
// Ctrl+Break or the closing console on Windows.
#ifndef VELKCONS_PLATFORM_STOP_SIGNALS_H_
#define VELKCONS_PLATFORM_STOP_SIGNALS_H_

#include <atomic>

namespace velk {

// Installs the handlers (once) and gives the flag they set. On POSIX it also ignores SIGPIPE, so
// that a vanished reader shows up as a failed write instead of ending the process.
const std::atomic<bool>& StopOnSignals();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_STOP_SIGNALS_H_
