// The codes of RunCommand that mean something to the scale; every other code is only logged.
#ifndef VELKCONS_SCALELINK_SCALE_COMMANDS_H_
#define VELKCONS_SCALELINK_SCALE_COMMANDS_H_

#include <cstdint>

namespace velk {

// Ends a totals download: the scale clears its PLU totals (a Z report).
constexpr int32_t kClearTotalsCommand = 38;

}  // namespace velk

#endif  // VELKCONS_SCALELINK_SCALE_COMMANDS_H_
