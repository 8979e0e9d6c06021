// Profile files: the INI-style text files of named sections and key=value lines that hold the
// configuration, the label formats and the label data.
//
// Reading follows the rules store files were written against: names compare without case, a
// text value reaches the caller with at most 99 characters, a missing file, section or key gives
// the default. Writing (profile_editor.h) keeps every byte it does not change and saves the whole
// file atomically.
//
// Text is Windows-1251. A file that starts with a UTF-16 (either byte order) or UTF-8 byte order
// mark is read as that encoding (the mark itself skipped) and converted; characters without a
// Windows-1251 byte read as '?'. A missing file, a folder, a file that cannot be read or one over
// 64 MiB reads as empty. Requested section and key names are trimmed of blanks before they are
// compared.
//
// The default for what cannot be read is the documented behaviour, not a hidden failure: the
// Windows profile functions that the store's files were written against behave so, and a run
// relies on it (a section without its key takes the default). A caller that must know whether a
// file is there asks the file system first (FileExists).
#ifndef VELKCONS_PLATFORM_PROFILE_FILE_H_
#define VELKCONS_PLATFORM_PROFILE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk {

// Readers take values into a buffer of this size: at most kProfileBufferSize - 1 characters.
constexpr size_t kProfileBufferSize = 100;

// The text value of `key` in `section` of the file at `path` (read through `files`), cut to 99
// characters, or `default_value` (with trailing spaces and tabs removed, cut the same way) when the
// file, section or key is missing. A pair of matching quotes is removed before the cut, so a long
// quoted value gives its first 99 characters inside the quotes.
// Parsed files are cached per path (a few paths); every read compares the file's current bytes
// with the cached ones, so a changed file is always parsed again.
std::string ReadProfileString(FileSystem& files, const std::filesystem::path& path,
                              std::string_view section, std::string_view key,
                              std::string_view default_value);

// The integer value of `key`: leading blanks skipped, one sign, decimal numerals (or "0x" and
// hexadecimal) up to the first other character, wrapping modulo 2^32; `default_value` when the
// key is missing or empty. The text parsed is the one ReadProfileString gives (quotes removed,
// 99 characters), which differs from a smaller buffer only for numerals longer than any int.
int32_t ReadProfileInt(FileSystem& files, const std::filesystem::path& path,
                       std::string_view section, std::string_view key, int32_t default_value);

// The line, counted from 1, of the key that the readers take `key` of `section` from; 0 when they
// find none (and give the default), so that a message can point at the line to mend.
int64_t ProfileKeyLine(FileSystem& files, const std::filesystem::path& path,
                       std::string_view section, std::string_view key);

// One section header or key line of a profile file, as the readers see it.
struct ProfileLine {
  int64_t line = 0;     // counted from 1
  std::string section;  // the header's name, or the section a key stands in (empty before any)
  std::string key;      // empty for a section header
  std::string value;    // a key's value, unquoted and cut to 99 characters
};

// Every section header and key line of the file at `path`, in the file's order; empty for a file
// the readers see as empty. For telling the operator about names that nothing reads.
std::vector<ProfileLine> ListProfileLines(FileSystem& files, const std::filesystem::path& path);

// Whether two section or key names are the same name to the readers (case and blanks around them
// do not count).
bool SameProfileName(std::string_view a, std::string_view b);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PROFILE_FILE_H_
