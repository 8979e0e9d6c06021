// Whole-file reads with a bound, and a file replaced at once, for the fleet's inputs and its
// JSON result: the fleet's words for the file system's ReadFile and atomic replacement.
#ifndef VELKCONS_FLEET_WHOLE_FILE_H_
#define VELKCONS_FLEET_WHOLE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::fleet {

// False with `error` set to the reason (the file is missing, larger than `max_bytes`, ...).
bool ReadWholeFile(const std::string& path, std::uintmax_t max_bytes, std::string* bytes,
                   std::string* error);

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it over `path`, so
// that a reader sees the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_WHOLE_FILE_H_
