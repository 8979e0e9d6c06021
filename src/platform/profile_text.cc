#include "platform/profile_text.h"

#include <array>
#include <utility>

#include "platform/code_page.h"

namespace velk::profile_text {
namespace {

// Lower case of Windows-1251 text: ASCII and the Cyrillic letters.
constexpr std::array<unsigned char, 256> MakeLowerCase() {
  std::array<unsigned char, 256> lower{};
  for (int i = 0; i < 256; ++i) lower[i] = static_cast<unsigned char>(i);
  for (int i = 'A'; i <= 'Z'; ++i) lower[i] = static_cast<unsigned char>(i + 32);
  for (int i = 0xC0; i <= 0xDF; ++i) lower[i] = static_cast<unsigned char>(i + 32);
  constexpr std::pair<int, int> kPairs[] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                            {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
                                            {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                                            {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
  for (const auto& [upper, low] : kPairs) lower[upper] = static_cast<unsigned char>(low);
  return lower;
}
constexpr std::array<unsigned char, 256> kLowerCase = MakeLowerCase();

std::string_view CutAtNul(std::string_view s) { return CutAt(s, std::string_view("\0", 1)); }

}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view TrimLeft(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  return s.substr(begin);
}

std::string_view TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string_view CutAt(std::string_view s, std::string_view stops) {
  return s.substr(0, std::min(s.find_first_of(stops), s.size()));
}

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(kLowerCase[static_cast<unsigned char>(c)]);
  return folded;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

ParsedLine ParseLine(std::string_view raw) {
  ParsedLine parsed;
  const std::string_view line = Trim(raw);
  if (line.empty()) {
    parsed.kind = LineKind::kBlank;
    return parsed;
  }
  if (line.front() == ';') {
    parsed.kind = LineKind::kComment;
    return parsed;
  }
  if (line.front() == '[') {
    const size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      parsed.kind = LineKind::kSection;
      parsed.name = TrimRight(CutAtNul(Trim(line.substr(1, close - 1))));
      return parsed;
    }
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return parsed;
  const std::string_view key = TrimRight(line.substr(0, equals));
  parsed.kind = LineKind::kKey;
  parsed.name_end = static_cast<size_t>(key.data() - raw.data()) + key.size();
  parsed.name = TrimRight(CutAtNul(key));
  parsed.value = TrimRight(CutAtNul(TrimLeft(line.substr(equals + 1))));
  return parsed;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  const size_t high = big_endian ? 0 : 1;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1 - high]) |
                                         (static_cast<unsigned char>(bytes[i + high]) << 8)));
  }
  return text;
}

std::string EncodeUtf16(std::u16string_view text, bool big_endian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

std::string DecodeFileText(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeBom)) {
    return Utf16ToCp1251(DecodeUtf16(bytes.substr(kUtf16LeBom.size()), false));
  }
  if (bytes.starts_with(kUtf16BeBom)) {
    return Utf16ToCp1251(DecodeUtf16(bytes.substr(kUtf16BeBom.size()), true));
  }
  if (bytes.starts_with(kUtf8Bom)) return Utf8ToCp1251(bytes.substr(kUtf8Bom.size()));
  return std::string(bytes);
}

}  // namespace velk::profile_text
