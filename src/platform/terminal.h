// The console: the standard streams, whether a stream is a terminal, and whether a debugger is
// attached.
#ifndef VELKCONS_PLATFORM_TERMINAL_H_
#define VELKCONS_PLATFORM_TERMINAL_H_

namespace velk {

// Sets std::cout and std::cerr up for UTF-8 text; call it first, before anything is written.
// Nothing to do on POSIX. On Windows, a stream that is a console gets its text through the
// console's wide calls (in the console's own code page, CP866 or CP1251, the Russian texts would
// be garbled), and "\033[K" erases the rest of the line there; a redirected stream gets the
// bytes as they are (binary mode: no CR before each LF), as on POSIX.
void SetUpStandardStreams();

// True when the stream is an interactive console (on Windows the NUL device is not).
bool StdinIsTerminal();
bool StderrIsTerminal();

// True when a debugger traces this process.
bool DebuggerAttached();
// Stops in the attached debugger.
void BreakIntoDebugger();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_TERMINAL_H_
