/*
 * Answers the terminal questions with isatty() and looks for a debugger in Linux's /proc, where a
 * nonzero tracer id means one is attached.
 */
#include "platform/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace velk {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      return std::stol(line.substr(10)) != 0;
    }
  }
  // Also the answer when the file cannot be opened.
  return false;
}

void BreakIntoDebugger() { raise(SIGTRAP); }

}  // namespace velk
