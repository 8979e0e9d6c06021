// The numbers of the scale link's environment variables, on any text and range, against a
// reference that reads numeral by numeral.
//
// Input: a byte that chooses the range (VELKSM_PORT's, VELKSM_TIMEOUT_MS's, the whole 64-bit
// range or a small one around 0), then the text. Properties:
// - the value is the reference's: an optional '-', then at least one decimal numeral and
//   nothing else (no blank, no '+', no prefix), inside the range; anything else is refused;
// - an accepted value reads back from its own decimal text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decimal_reference.h"
#include "fuzz_check.h"
#include "scalelink/env_number.h"

namespace {

struct Range {
  int64_t min;
  int64_t max;
};

constexpr Range kRanges[] = {{1, 65535}, {1, 3600000}, {INT64_MIN, INT64_MAX}, {-3, 3}, {0, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Range& range = kRanges[data[0] % std::size(kRanges)];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::optional<int64_t> value = velk::ParseEnvNumber(text, range.min, range.max);
  FUZZ_CHECK(value == DecimalReference(text, range.min, range.max));
  if (value) {
    FUZZ_CHECK(velk::ParseEnvNumber(std::to_string(*value), range.min, range.max) == value);
  }
  return 0;
}
