// The read of a whole file that every system's ReadFile shares.
#ifndef VELKCONS_PLATFORM_READ_WHOLE_H_
#define VELKCONS_PLATFORM_READ_WHOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace velk {

// Reads `stream` to its end into `bytes`. `size` is the file's size when it was opened (room is
// made for it); a file over `max_bytes`, then or while it is read, is an error (File too large).
Status ReadWhole(ReadStream& stream, uint64_t size, size_t max_bytes, std::string* bytes);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_READ_WHOLE_H_
