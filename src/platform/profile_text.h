// The text rules that the profile readers and the editor share: the byte order marks and what
// they say of the encoding, the lines and their ends, how a line is classified (a section
// header, a key, a comment), how names compare and how a value is unquoted.
#ifndef VELKCONS_PLATFORM_PROFILE_TEXT_H_
#define VELKCONS_PLATFORM_PROFILE_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace velk::profile_text {

// Files larger than this are not profile files: readers see them as empty, editors refuse them.
inline constexpr size_t kMaxFileSize = size_t{64} << 20;

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// What a line is trimmed of at both ends.
bool IsBlank(char c);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);
std::string_view Trim(std::string_view s);

// `s` up to the first of `stops`.
std::string_view CutAt(std::string_view s, std::string_view stops);

// The form in which section and key names are compared: Windows-1251 lower case (ASCII and the
// Cyrillic letters).
std::string FoldName(std::string_view name);

// One pair of matching quotes around a value of at least two characters is removed.
std::string_view Unquote(std::string_view value);

enum class LineKind { kBlank, kComment, kSection, kKey, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, cut at a NUL
  std::string_view value;  // key value, quotes not yet removed, cut at a NUL
  size_t name_end = 0;     // for a key: where its spelling ends in the untrimmed line
};

// Classifies one line (without its line end).
ParsedLine ParseLine(std::string_view raw);

// Calls f(line, line end) for each line; CR LF, LF and CR each end a line.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    size_t next = end;
    if (next < text.size()) {
      next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    }
    f(text.substr(pos, end - pos), text.substr(end, next - end));
    pos = next;
  }
}

// UTF-16 in either byte order; a last odd byte is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool big_endian);
std::string EncodeUtf16(std::u16string_view text, bool big_endian);

// The file's text in Windows-1251, whatever its encoding on disk.
std::string DecodeFileText(std::string_view bytes);

}  // namespace velk::profile_text

#endif  // VELKCONS_PLATFORM_PROFILE_TEXT_H_
