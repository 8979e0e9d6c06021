// The result of a fleet run as the operator reads it (a table, one row per scale, and a line of
// totals) and as a script reads it (JSON, each row with its VelkCons summary inside).
#ifndef VELKCONS_FLEET_FLEET_REPORT_H_
#define VELKCONS_FLEET_FLEET_REPORT_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "fleet/scale_outcome.h"

namespace velk::fleet {

struct FleetReport {
  std::string fleet_file;
  std::chrono::system_clock::time_point started;
  double seconds = 0;
  bool stopped = false;  // a stop request ended the run
  std::vector<FleetScale> scales;
  std::vector<ScaleOutcome> outcomes;  // one per scale
};

// The table, the totals line, a line with the reason of each scale that is not ok, and last a
// line that says where each scale's output is. A count whose section did not run is "-".
void WriteTable(const FleetReport& report, std::ostream& out);

std::string ReportJson(const FleetReport& report);

// True when every scale is ok.
bool AllOk(const FleetReport& report);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_REPORT_H_
