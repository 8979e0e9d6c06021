// Profile files: the INI-style text files of named sections and key=value lines that hold the
// configuration, the label formats and the label data.
//
// Reading follows the rules store files were written against: names compare without case, a
// text value reaches the caller with at most 99 characters, a missing file, section or key gives
// the default. Writing keeps every byte it does not change and saves the whole file atomically.
#ifndef VELKCONS_PLATFORM_PROFILE_FILE_H_
#define VELKCONS_PLATFORM_PROFILE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Readers take values into a buffer of this size: at most kProfileBufferSize - 1 characters.
constexpr size_t kProfileBufferSize = 100;

// The text value of `key` in `section` of the file at `path`, cut to 99 characters, or
// `default_value` (with trailing blanks removed) when the file, section or key is missing.
// Parsed files are cached per path; a file that changed on disk is parsed again.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value);

// The integer value of `key`: leading blanks skipped, one sign, decimal numerals (or "0x" and
// hexadecimal) up to the first other character, wrapping modulo 2^32; `default_value` when the
// key is missing or empty.
int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int32_t default_value);

// Edits one profile file: Write calls change the text in memory, Save puts the whole result on
// disk at once (a temporary file in the same folder, renamed over the old one).
class ProfileEditor {
 public:
  // Reads the file's current bytes; a missing file starts empty.
  explicit ProfileEditor(std::string path);

  // Replaces the value of `key` in `section`, or adds the key (and the section) when missing.
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // Saves the content when it was read cleanly and changed. On failure returns false, fills
  // `error` with a reason that names the file, and leaves the old file as it was.
  bool Save(std::string* error);

  const std::string& content() const { return content_; }

 private:
  std::string path_;
  std::string content_;
  std::string load_error_;
  bool changed_ = false;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PROFILE_FILE_H_
