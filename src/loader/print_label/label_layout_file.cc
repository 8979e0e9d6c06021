#include "loader/print_label/label_layout_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "loader/print_label/print_format_keys.h"
#include "platform/profile_editor.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The 99 for any other character is above both bases, so it fails the comparison with the base
// just as a numeral too large for it does, such as '8' in octal.
int NumeralValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Reads one integer from text[*pos]; on success moves *pos past it.
std::optional<int32_t> ReadInteger(std::string_view text, size_t* pos) {
  size_t i = *pos;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    const bool hex = i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                     NumeralValue(text[i + 2]) < 16;
    if (hex) {
      base = 16;
      i += 2;
    } else {
      base = 8;  // the leading 0 is itself an octal numeral
    }
  }
  // Kept just above the int32 range, so that the sign still decides the bound it saturates to.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  const size_t first = i;
  for (; i < text.size() && NumeralValue(text[i]) < base; ++i) {
    // Clamping at each step keeps the product below 2^31 * 16 + 16, so a run of numerals of any
    // length cannot overflow the 64-bit magnitude.
    magnitude = std::min(kCap, magnitude * base + NumeralValue(text[i]));
  }
  // A lone sign or a non-numeral ends here with *pos untouched.
  if (i == first) return std::nullopt;
  *pos = i;
  // With a minus sign the cap itself is the bound, -2147483648; without one it is lowered to
  // 2147483647.
  const int64_t value = negative ? -magnitude : std::min(magnitude, kCap - 1);
  return static_cast<int32_t>(value);
}

bool AllWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsWhiteSpace);
}

}  // namespace

size_t ParseElementIntegers(std::string_view text, std::span<int32_t> values) {
  size_t count = 0;
  size_t pos = 0;
  while (count < values.size()) {
    const std::optional<int32_t> value = ReadInteger(text, &pos);
    if (!value) break;
    values[count++] = *value;
    if (pos >= text.size() || text[pos] != ',') break;
    ++pos;
  }
  return count;
}

std::string FormatElementIntegers(std::span<const int32_t> values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

bool ReadFormatValues(FileSystem& files, const std::filesystem::path& path, std::string_view key,
                      std::span<int32_t> values) {
  // The default spells out the zeros, for width 5 as 0,0,0,0,0, so a missing key overwrites the
  // whole element, while an empty value leaves it as the caller set it.
  const std::vector<int32_t> zeros(values.size(), 0);
  const std::string text =
      ReadProfileString(files, path, kPrintFormatSection, key, FormatElementIntegers(zeros));
  return ParseElementIntegers(text, values) > 0 || AllWhiteSpace(text);
}

bool LoadLabelLayout(FileSystem& files, const std::filesystem::path& path, int32_t label_number,
                     LabelLayout* layout, std::string_view* bad_key) {
  LabelLayout& record = *layout;
  // Zeros come first because a short value sets only its leading integers: 5,7 must give 5,7,0,0,0
  // and not keep the tail of an old record.
  record.fill(0);
  record[kLayoutLabelIndex] = label_number;
  record[kLayoutMagicIndex] = kLayoutMagic;
  record[kLayoutWidthIndex] = ReadProfileInt(files, path, kPrintFormatSection, "Width", -1);
  record[kLayoutHeightIndex] = ReadProfileInt(files, path, kPrintFormatSection, "Height", -1);
  record[kLayoutStatusIndex] = 1;
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    std::span<int32_t> element(record.data() + key.first_index, static_cast<size_t>(key.width));
    if (!ReadFormatValues(files, path, key.name, element)) {
      *bad_key = key.name;
      return false;
    }
  }
  return true;
}

void WriteLabelLayout(ProfileEditor& editor, const LabelLayout& layout) {
  editor.Write(kPrintFormatSection, "Width", std::to_string(layout[kLayoutWidthIndex]));
  editor.Write(kPrintFormatSection, "Height", std::to_string(layout[kLayoutHeightIndex]));
  editor.Write(kPrintFormatSection, "Status", std::to_string(layout[kLayoutStatusIndex]));
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    std::span<const int32_t> element(layout.data() + key.first_index,
                                     static_cast<size_t>(key.width));
    editor.Write(kPrintFormatSection, key.name, FormatElementIntegers(element));
  }
}

}  // namespace velk
