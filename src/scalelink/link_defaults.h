// What the scale link uses where neither the environment nor the program names another value:
// the link itself, the simulator and the usage text take them from here.
#ifndef VELKCONS_SCALELINK_LINK_DEFAULTS_H_
#define VELKCONS_SCALELINK_LINK_DEFAULTS_H_

#include <cstdint>

namespace velk {

// The TCP port of a scale, and of the simulator.
constexpr int32_t kDefaultPort = 5327;
// How long the connect with its handshake, and each answer, may take.
constexpr int32_t kDefaultTimeoutMs = 5000;
// How many PLU writes the pipeline keeps in flight.
// No number: the link sizes its window from its answers (window_sizer.h).
constexpr int32_t kDefaultWindow = 0;

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LINK_DEFAULTS_H_
