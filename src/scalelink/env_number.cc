/*
 * Reads a whole string as one decimal number and checks its range.
 */
#include "scalelink/env_number.h"

#include <charconv>
#include <system_error>

namespace velk {

std::optional<int64_t> ParseEnvNumber(std::string_view text, int64_t min, int64_t max) {
  int64_t parsed = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character it can't use: "12x" parses as 12 but leaves `end`
  // before the x, and so is refused.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || parsed < min ||
      parsed > max) {
    return std::nullopt;
  }
  return parsed;
}

}  // namespace velk
