// A program's command-line arguments as UTF-8, whatever the system's code page: POSIX hands
// them over as they are; on Windows they are read from the wide command line, so that a folder
// or file named in any script reaches the program unchanged.
#ifndef VELKCONS_PLATFORM_PROGRAM_ARGUMENTS_H_
#define VELKCONS_PLATFORM_PROGRAM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace velk {

// main's arguments, the program's name first.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PROGRAM_ARGUMENTS_H_
