// Times as text, in UTC, so that every machine of a chain names the same moment alike.
#ifndef VELKCONS_PLATFORM_UTC_TIME_H_
#define VELKCONS_PLATFORM_UTC_TIME_H_

#include <chrono>
#include <string>
#include <string_view>

namespace velk {

// "2026-12-22T07:44:34Z"; with `clock_separator` "" the form for file names,
// "2026-12-22T074434Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time,
                       std::string_view clock_separator = ":");

}  // namespace velk

#endif  // VELKCONS_PLATFORM_UTC_TIME_H_
