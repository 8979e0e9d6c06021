/*
 * Trims text, picks a field delimiter and parses 32-bit integers; what Trim returns is a view into
 * the caller's text, which must outlive it.
 */
#include "loader/frame/text_rules.h"

namespace velk {

std::string_view Trim(std::string_view text) {
  // Without the cast, a byte such as 0xA0 would be negative where char is signed and would count
  // as blank.
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

char FieldDelimiter(std::string_view value) {
  std::string_view trimmed = Trim(value);
  return trimmed.empty() ? ';' : trimmed.front();
}

std::optional<int32_t> TextToInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // No digits follow the sign or prefix: "", "-", "$" and "0x" all end here.
  if (pos == text.size()) return std::nullopt;
  // The magnitude of INT32_MIN is the largest that fits either sign.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * base + digit;
    // Checked after each digit, so magnitude is at most 2^31 before the next step and the 64-bit
    // product cannot overflow.
    if (magnitude > kLimit) return std::nullopt;
  }
  // 2147483648 passes the loop's limit but fits only with a minus sign.
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace velk
