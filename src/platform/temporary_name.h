// The temporary files of a replacement: ".<name>.tmp.<process id>" in the folder of the file they
// replace, so that a program that finds one left behind can tell whose it is. The name stays
// within the 255 bytes a folder entry may have whatever the final name: when the full form would
// not fit, the final name is cut and a hash of the whole of it marks whose temporary it is
// (".<start of name>~<16 hex digits>.tmp.<process id>").
#ifndef VELKCONS_PLATFORM_TEMPORARY_NAME_H_
#define VELKCONS_PLATFORM_TEMPORARY_NAME_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velk {

// The longest name of a folder entry, in bytes of UTF-8: the limit of POSIX file systems. Windows
// counts 255 UTF-16 code units, never more than the UTF-8 bytes of the same name.
inline constexpr size_t kMaxNameBytes = 255;

// The temporary file of process `process_id` that replaces `target`.
std::filesystem::path TemporaryPath(const std::filesystem::path& target, uint32_t process_id);

// The process whose temporary for `target` the folder entry `name` is; none when `name` is no
// such temporary.
std::optional<uint32_t> TemporaryOwner(const std::filesystem::path& target,
                                       const std::filesystem::path& name);

// The final name that the folder entry `name` is a temporary for, when it is one in the full
// form (".<name>.tmp.<process id>"); none for any other entry, a cut and hashed one included.
std::optional<std::filesystem::path> TemporaryTarget(const std::filesystem::path& name);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_TEMPORARY_NAME_H_
