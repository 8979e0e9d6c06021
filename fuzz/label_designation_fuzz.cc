// The label designation of the PLU uploads (`Label Format`), on any value, against a reference
// written from the table users read:
//   numerals 0 to 99: that number; more numerals: "Incorrect label format";
//   S, A, B, C: 13 to 16; any other single character: 0;
//   T1 to T12: 1 to 12; F and one or two numerals: n + 16;
//   empty, T or F with anything else, more than three characters not all numerals: refused;
//   two or three characters beginning with neither T nor F: names no label format.
// Properties: the verdict and the number are the reference's; a number is 0 to 115; leading
// zeros never change the verdict of numerals.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "loader/frame/plu_label_designation.h"

namespace {

using velk::PluLabelDesignation;
using velk::PluLabelVerdict;

bool Numerals(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

PluLabelDesignation Reference(std::string_view value) {
  if (Numerals(value)) {
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    if (value.size() > 2) return {PluLabelVerdict::kIncorrectFormat};
    return {PluLabelVerdict::kNumber, std::stoi(std::string(value))};
  }
  if (value.empty() || value.size() > 3) return {PluLabelVerdict::kInvalid};
  if (value.size() == 1) {
    const std::string_view letters = "SABC";
    const size_t at = letters.find(value.front());
    return {PluLabelVerdict::kNumber, at == std::string_view::npos ? 0 : 13 + static_cast<int>(at)};
  }
  const std::string_view rest = value.substr(1);
  if (value.front() == 'T') {
    if (!Numerals(rest) || std::stoi(std::string(rest)) < 1 || std::stoi(std::string(rest)) > 12) {
      return {PluLabelVerdict::kInvalid};
    }
    return {PluLabelVerdict::kNumber, std::stoi(std::string(rest))};
  }
  if (value.front() == 'F') {
    if (!Numerals(rest)) return {PluLabelVerdict::kInvalid};
    return {PluLabelVerdict::kNumber, 16 + std::stoi(std::string(rest))};
  }
  return {PluLabelVerdict::kUnnamed};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const PluLabelDesignation judged = velk::JudgePluLabelDesignation(value);
  const PluLabelDesignation expected = Reference(value);
  FUZZ_CHECK(judged.verdict == expected.verdict);
  if (judged.verdict == PluLabelVerdict::kNumber) {
    FUZZ_CHECK(judged.number == expected.number);
    FUZZ_CHECK(judged.number >= 0 && judged.number <= 115);
  }
  if (Numerals(value)) {
    FUZZ_CHECK(velk::JudgePluLabelDesignation("00" + std::string(value)).verdict == judged.verdict);
  }
  return 0;
}
