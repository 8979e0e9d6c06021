// Times as UTC text: ISO 8601 for what people and scripts read, and its basic form for file
// names (no ':', which Windows refuses in a name; sorts as the times do).
#ifndef VELKCONS_PLATFORM_UTC_TIME_H_
#define VELKCONS_PLATFORM_UTC_TIME_H_

#include <chrono>
#include <string>

namespace velk {

// "2026-12-22T07:44:34Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

// "20261222T074434Z".
std::string UtcStamp(std::chrono::system_clock::time_point time);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_UTC_TIME_H_
