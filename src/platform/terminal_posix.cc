/*
 * Tells callers whether standard input and standard error are terminals and whether a tracer is
 * attached, the latter read from Linux's /proc text; the standard streams need no set-up here.
 */
#include "platform/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace velk {

void SetUpStandardStreams() {}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  constexpr std::string_view kTracer = "TracerPid:";
  while (std::getline(status, line)) {
    // Other lines of the status text are passed over; only the first that starts with the key
    // decides.
    if (line.rfind(kTracer, 0) != 0) continue;
    // The tracer's process id; 0 when nothing traces this process.
    for (char c : std::string_view(line).substr(kTracer.size())) {
      if (c >= '1' && c <= '9') return true;
    }
    return false;
  }
  return false;
}

void BreakIntoDebugger() { raise(SIGTRAP); }

}  // namespace velk
