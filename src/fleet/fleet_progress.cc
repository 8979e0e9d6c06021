/*
 * Draws the one status line over itself and remembers in shown_ what stands on the terminal, so an
 * unchanged text writes nothing and a second Clear has nothing to wipe.
 */
#include "fleet/fleet_progress.h"

#include <cstdio>

namespace velk::fleet {

std::string FleetProgress::Text(const Progress& progress) {
  const long elapsed = static_cast<long>(progress.elapsed_seconds);
  char clock[32];
  // The fraction is cut, not rounded: 74.9 seconds show as 1:14. Minutes run on past 59, as there
  // is no hour field.
  std::snprintf(clock, sizeof clock, "%ld:%02ld", elapsed / 60, elapsed % 60);
  return std::to_string(progress.done) + "/" + std::to_string(progress.total) + " done, " +
         std::to_string(progress.running) + " running, " + std::to_string(progress.failed) +
         " failed, " + clock;
}

void FleetProgress::Show(const Progress& progress) {
  if (!enabled_) return;
  std::string text = Text(progress);
  if (text == shown_) return;
  out_ << "\r\x1b[K" << text << std::flush;
  shown_ = std::move(text);
}

void FleetProgress::Clear() {
  if (!enabled_ || shown_.empty()) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_.clear();
}

}  // namespace velk::fleet
