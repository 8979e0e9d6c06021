// The element value parser of the label format file, against the C library's strtoll.
//
// Input: a byte that chooses the element's width (5, 6, 7, 9, 13 or 21 integers), then the value
// text. Properties:
// - the integers and their count are those of a reference built on strtoll with base 0 (the
//   same integer rule: blanks, a sign, then 0x hexadecimal, 0 octal or decimal), clamped to the
//   signed 32-bit range, with a comma right after each integer but the last;
// - the integers after the count keep their values;
// - what FormatElementIntegers writes parses back to the same integers.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "loader/print_label/label_layout_file.h"

namespace {

constexpr int32_t kUntouched = 0x5EED;

std::vector<int32_t> Reference(const std::string& text, size_t width) {
  std::vector<int32_t> values;
  const char* begin = text.c_str();
  const char* pos = begin;
  while (values.size() < width) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(pos, &end, 0);
    if (end == pos) break;
    values.push_back(static_cast<int32_t>(std::clamp<long long>(
        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    pos = end;
    if (static_cast<size_t>(pos - begin) >= text.size() || *pos != ',') break;
    ++pos;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr size_t kWidths[] = {5, 6, 7, 9, 13, 21};
  const size_t width = kWidths[data[0] % std::size(kWidths)];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<int32_t> values(width, kUntouched);
  const size_t count = velk::ParseElementIntegers(text, values);
  const std::vector<int32_t> expected = Reference(text, width);
  FUZZ_CHECK(count == expected.size());
  for (size_t i = 0; i < width; ++i) {
    FUZZ_CHECK(values[i] == (i < count ? expected[i] : kUntouched));
  }

  const std::span<const int32_t> read(values.data(), count);
  const std::string formatted = velk::FormatElementIntegers(read);
  std::vector<int32_t> again(width, kUntouched);
  FUZZ_CHECK(velk::ParseElementIntegers(formatted, again) == count);
  for (size_t i = 0; i < count; ++i) FUZZ_CHECK(again[i] == values[i]);
  return 0;
}
