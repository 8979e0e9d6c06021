// The temporary files of a replacement: ".<name>.tmp.<process id>" in the folder of the file they
// replace, so that a program that finds one left behind can tell whose it is.
#ifndef VELKCONS_PLATFORM_TEMPORARY_NAME_H_
#define VELKCONS_PLATFORM_TEMPORARY_NAME_H_

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velk {

// The temporary file of process `process_id` that replaces `target`.
std::filesystem::path TemporaryPath(const std::filesystem::path& target, uint32_t process_id);

// The process whose temporary for `target` the folder entry `name` is; none when `name` is no
// such temporary.
std::optional<uint32_t> TemporaryOwner(const std::filesystem::path& target,
                                       const std::filesystem::path& name);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_TEMPORARY_NAME_H_
