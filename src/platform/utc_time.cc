#include "platform/utc_time.h"

#include <cstdio>

namespace velk {
namespace {

// `time` to the second, through a format with the year, month, day, hours, minutes, seconds.
template <size_t kSize>
std::string Format(std::chrono::system_clock::time_point time, const char (&format)[kSize]) {
  using namespace std::chrono;
  const sys_seconds seconds = floor<std::chrono::seconds>(time);
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
  return Format(time, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::string UtcStamp(std::chrono::system_clock::time_point time) {
  return Format(time, "%04d%02u%02uT%02d%02d%02dZ");
}

}  // namespace velk
