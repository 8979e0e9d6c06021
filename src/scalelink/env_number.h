// The numbers that environment variables give the scale link (VELKSM_PORT, VELKSM_TIMEOUT_MS,
// VELKSM_WINDOW): decimal numerals with an optional leading '-', nothing before or after them,
// and a value in the variable's range. Anything else is refused, so that a misconfiguration is
// reported instead of being read as some other number.
#ifndef VELKCONS_SCALELINK_ENV_NUMBER_H_
#define VELKCONS_SCALELINK_ENV_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk {

// The value of `text` when it is a whole number from `min` to `max`.
std::optional<int64_t> ParseEnvNumber(std::string_view text, int64_t min, int64_t max);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_ENV_NUMBER_H_
