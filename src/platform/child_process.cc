#include "platform/child_process.h"

#include <cstdint>
#include <cstdio>

namespace velk {

std::string DescribeExit(const ChildExit& exit) {
  if (exit.signalled) return "ended by signal " + std::to_string(exit.code);
  // Windows ends a crashed program with a status code of the system (0xC0000005: an access
  // violation), which reads as a negative number.
  if (exit.code < 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(exit.code));
    return std::string("exit status ") + hex;
  }
  return "exit status " + std::to_string(exit.code);
}

}  // namespace velk
