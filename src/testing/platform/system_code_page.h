// The system's own converter for Windows-1251, as a reference that owes nothing to the
// program's table: iconv on POSIX systems, MultiByteToWideChar on Windows.
#ifndef VELKCONS_TESTING_PLATFORM_SYSTEM_CODE_PAGE_H_
#define VELKCONS_TESTING_PLATFORM_SYSTEM_CODE_PAGE_H_

#include <array>
#include <optional>

namespace velk {

// What the system's converter makes of each byte on its own: its character, or none for a byte
// that the converter refuses. Empty when the system has no converter for Windows-1251.
using ByteCharacters = std::array<std::optional<char16_t>, 256>;
std::optional<ByteCharacters> SystemCp1251Characters();

}  // namespace velk

#endif  // VELKCONS_TESTING_PLATFORM_SYSTEM_CODE_PAGE_H_
