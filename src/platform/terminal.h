// The console: whether a stream is a terminal, and whether a debugger is attached.
#ifndef VELKCONS_PLATFORM_TERMINAL_H_
#define VELKCONS_PLATFORM_TERMINAL_H_

namespace velk {

bool StdinIsTerminal();
bool StderrIsTerminal();

// True when a debugger traces this process.
bool DebuggerAttached();
// Stops in the attached debugger.
void BreakIntoDebugger();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_TERMINAL_H_
