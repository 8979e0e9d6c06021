// A reference reading of whole decimal numbers for the fuzz targets: an optional '-', then at
// least one numeral and nothing else, read numeral by numeral, inside [min, max].
#ifndef VELKCONS_FUZZ_DECIMAL_REFERENCE_H_
#define VELKCONS_FUZZ_DECIMAL_REFERENCE_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

inline std::optional<int64_t> DecimalReference(std::string_view text, int64_t min, int64_t max) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (kMinMagnitude - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  const int64_t value = !negative                    ? static_cast<int64_t>(magnitude)
                        : magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

#endif  // VELKCONS_FUZZ_DECIMAL_REFERENCE_H_
