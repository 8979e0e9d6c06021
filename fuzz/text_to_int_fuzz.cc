// The text-to-integer conversion of the data file fields, against a reference built on
// std::from_chars: blanks (spaces and tabs) at the start, one optional sign, then decimal
// numerals or "$"/"0x"/"0X" and hexadecimal numerals, nothing after them, and a value inside the
// signed 32-bit range. A converted value also converts back from its decimal text.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "loader/frame/text_rules.h"

namespace {

std::optional<int32_t> Reference(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars of an unsigned type takes numerals only: no sign, no blank, no prefix.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (magnitude > (uint64_t{1} << 31)) return std::nullopt;
  const int64_t value =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> value = velk::TextToInt(text);
  FUZZ_CHECK(value == Reference(text));
  if (value) FUZZ_CHECK(velk::TextToInt(std::to_string(*value)) == value);
  return 0;
}
