// The command line of a Windows program: Windows hands a program its arguments as one text,
// which the program's C runtime splits again. Quoting here follows the splitting rules of the
// Microsoft C runtime, so that the program gets exactly the arguments it was given, blanks,
// quotes and backslashes included.
#ifndef VELKCONS_PLATFORM_COMMAND_LINE_H_
#define VELKCONS_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace velk {

// One argument after the program's name, quoted when it has to be.
std::string QuoteWindowsArgument(std::string_view arg);

// The program's name (in quotes, which the runtime takes up to the next quote: a path on
// Windows holds none) and the quoted arguments, separated by blanks.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_COMMAND_LINE_H_
