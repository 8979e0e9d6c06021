/*
 * Copies argv[0] up to argv[argc - 1] into strings of their own.
 */
#include "platform/program_arguments.h"

namespace velk {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace velk
