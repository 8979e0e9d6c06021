#include "platform/stop_signals.h"

#include <windows.h>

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

}  // namespace

const std::atomic<bool>& StopOnSignals() {
  static const bool installed = SetConsoleCtrlHandler(RequestStop, TRUE) != 0;
  (void)installed;
  return stop_requested;
}

}  // namespace velk
