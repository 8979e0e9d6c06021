/*
 * Splits a time point into a calendar date and a time of day and prints both with fixed widths,
 * dropping fractions of a second.
 */
#include "platform/utc_time.h"

#include <cstdio>

namespace velk {

std::string IsoUtcTime(std::chrono::system_clock::time_point time,
                       std::string_view clock_separator) {
  using namespace std::chrono;
  // floor rounds down before 1970 too: half a second before the epoch becomes second -1, thus day
  // -1 at 23:59:59; truncation would give 00:00:00 of the next day.
  const sys_seconds seconds = floor<std::chrono::seconds>(time);
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
  // A string_view need not end in a null character, which %s relies on.
  const std::string separator(clock_separator);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d%s%02d%s%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                separator.c_str(), static_cast<int>(clock.minutes().count()), separator.c_str(),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace velk
