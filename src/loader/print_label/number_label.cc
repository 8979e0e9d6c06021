/*
 * Turns a label designation into its number. The trimmed text is tried first as plain numerals,
 * then as F with one or two numerals; NumeralsValue converts either form and refuses what int32
 * cannot hold.
 */
#include "loader/print_label/number_label.h"

#include <algorithm>
#include <limits>

#include "loader/frame/text_rules.h"

namespace velk {
namespace {

bool AllNumerals(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of numerals that AllNumerals accepted, or nothing above the int32 range.
std::optional<int32_t> NumeralsValue(std::string_view numerals) {
  int64_t value = 0;
  for (char c : numerals) {
    value = value * 10 + (c - '0');
    // Tested after each numeral, so value stays below ten times the int32 limit plus ten and
    // cannot overflow int64, however long the text.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<int32_t> LabelNumberFromDesignation(std::string_view designation) {
  const std::string_view value = Trim(designation);
  if (AllNumerals(value)) return NumeralsValue(value);
  if ((value.size() == 2 || value.size() == 3) && value.front() == 'F' &&
      AllNumerals(value.substr(1))) {
    return NumeralsValue(value.substr(1));
  }
  return std::nullopt;
}

}  // namespace velk
