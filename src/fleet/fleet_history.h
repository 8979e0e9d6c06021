// The fleet's past runs as the status page shows them, read back from the JSON results that
// `velkfleet --json FILE` writes and keeps as dated copies beside FILE.
#ifndef VELKCONS_FLEET_FLEET_HISTORY_H_
#define VELKCONS_FLEET_FLEET_HISTORY_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk::fleet {

// One scale in one run: its row of the JSON result.
struct ScaleRun {
  std::string name;
  std::string host;
  std::string folder;
  std::string result;  // as ResultName writes it: "ok", "failed", "unreachable", ...
  std::string reason;  // empty for ok
  // Nothing where the section did not run.
  std::optional<int64_t> plus_written;
  std::optional<int64_t> plus_failed;
  std::optional<int64_t> plus_skipped;
  std::optional<int64_t> totals_lines;
  std::optional<bool> command_38_sent;
  std::string labels;  // the label transfer: "label 17 written", "failed", empty when not run
  std::string output;  // where its standard error is kept; empty when it was not started
};

// One fleet run.
struct FleetRun {
  std::string started_at;  // "2026-12-22T01:30:00Z", as the result says
  int64_t started = 0;     // the same in seconds since 1970
  double seconds = 0;
  bool stopped = false;
  std::string fleet_file;
  std::vector<ScaleRun> scales;
};

// Invalid, saying why, when `json` is no fleet result (not JSON, no "started_at" in the form
// above, no list of scales, a scale without a name or a result).
Status ParseFleetRun(std::string_view json, FleetRun* run);

// The newest `most` runs of the JSON result at `path` and its dated copies, oldest first; the
// result and its newest copy, the same bytes, count once. A file that cannot be read or is no fleet
// result is left out with a line on `err`. False when no run was found.
bool ReadFleetHistory(FileSystem& files, const std::string& path, size_t most,
                      std::vector<FleetRun>* runs, std::ostream& err);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_HISTORY_H_
