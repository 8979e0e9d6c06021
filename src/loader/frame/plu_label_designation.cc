#include "loader/frame/plu_label_designation.h"

#include <algorithm>

namespace velk {
namespace {

bool AllNumerals(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of at most a few numerals; callers bound the length first.
int32_t SmallNumber(std::string_view numerals) {
  int32_t n = 0;
  for (char c : numerals) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

PluLabelDesignation JudgePluLabelDesignation(std::string_view value) {
  using V = PluLabelVerdict;
  if (AllNumerals(value)) {
    // Leading zeros do not make a number larger; any numeral string may be very long.
    std::string_view significant =
        value.substr(std::min(value.find_first_not_of('0'), value.size()));
    if (significant.size() > 2) return {V::kIncorrectFormat};
    return {V::kNumber, SmallNumber(significant)};
  }
  if (value.empty()) return {V::kInvalid};
  if (value.size() == 1) {
    switch (value[0]) {
      case 'S':
        return {V::kNumber, 13};
      case 'A':
        return {V::kNumber, 14};
      case 'B':
        return {V::kNumber, 15};
      case 'C':
        return {V::kNumber, 16};
      default:
        return {V::kNumber, 0};
    }
  }
  if (value.size() > 3) return {V::kInvalid};
  std::string_view rest = value.substr(1);
  if (value[0] == 'T') {
    if (!AllNumerals(rest)) return {V::kInvalid};
    int32_t n = SmallNumber(rest);
    if (n < 1 || n > 12) return {V::kInvalid};
    return {V::kNumber, n};
  }
  if (value[0] == 'F') {
    if (!AllNumerals(rest)) return {V::kInvalid};
    return {V::kNumber, SmallNumber(rest) + 16};
  }
  return {V::kUnnamed};
}

}  // namespace velk
