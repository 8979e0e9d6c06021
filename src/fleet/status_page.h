// The fleet's status page: one HTML file, whole in itself, that shows every scale and its last
// nights at a glance. It is made from the kept JSON results alone, so that the same results give
// the same bytes on every system: no clock, no locale, line feeds only.
//
// Nothing in it runs: every text from the results is escaped, and its content security policy
// forbids scripts, every style but its own (by its hash) and every load from outside the file.
#ifndef VELKCONS_FLEET_STATUS_PAGE_H_
#define VELKCONS_FLEET_STATUS_PAGE_H_

#include <string>
#include <vector>

#include "fleet/fleet_history.h"

namespace velk::fleet {

inline constexpr size_t kDefaultStatusNights = 30;

// The page of `runs`, oldest first, one column of the strip per run. A row per scale that any
// of them ran, by its name; the scales whose latest run failed come first, then the
// unreachable, the stopped and the ok ones, each in the newest run's order.
std::string StatusPage(const std::vector<FleetRun>& runs);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_STATUS_PAGE_H_
