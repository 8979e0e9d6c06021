// The files of past runs, kept under dated names beside the newest: each run's output and
// summary in a scale's folder (velkcons.20261222T013000Z.err beside velkcons.err), and a JSON
// result whose name holds {date}. A stamp is the fleet run's start in UTC; the dated files of
// one run share it. How many runs are kept, or for how many days, is one rule for all.
#ifndef VELKCONS_FLEET_RUN_ARCHIVE_H_
#define VELKCONS_FLEET_RUN_ARCHIVE_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk::fleet {

using SystemTime = std::chrono::system_clock::time_point;

struct KeepRule {
  enum class Unit { kRuns, kDays };
  Unit unit = Unit::kRuns;
  int count = 30;

  // No dated copies at all (and those left by earlier runs go).
  bool none() const { return count == 0; }
};

inline constexpr int kMaxKeep = 100000;

// "30": the newest 30 runs; "14d": the runs of the last 14 days. False for anything else.
bool ParseKeepRule(std::string_view text, KeepRule* rule);

// The time of a stamp as UtcStamp (platform/utc_time.h) writes it: "20261222T013000Z".
std::optional<SystemTime> ParseRunStamp(std::string_view stamp);

// What {date} in a file name stands for.
inline constexpr std::string_view kDatePlaceholder = "{date}";

// `name` with each {date} replaced by `stamp`.
std::string WithStamp(std::string_view name, std::string_view stamp);

// The dated files of one kind: a stamp between `prefix` and `suffix`.
struct DatedName {
  std::string prefix;
  std::string suffix;
};

// The dated files of a name that holds {date} once ("result-{date}.json"); none otherwise.
std::optional<DatedName> DatedNameOfPattern(std::string_view file_name);

// "velkcons.err" is kept as "velkcons.STAMP.err", "velkcons.summary.json" as
// "velkcons.STAMP.summary.json": the stamp goes after the name's first part.
DatedName DatedNameOf(std::string_view file_name);

// Removes the files in `folder` with the names of `kinds` whose runs `rule` does not keep; the
// stamp `now` is the run just made. Other files are never touched. Returns the first failure.
FileStatus RemoveOldRuns(FileSystem& files, const std::string& folder,
                         const std::vector<DatedName>& kinds, const KeepRule& rule,
                         std::string_view now);

// Keeps each of `file_names` in `folder` (those that exist) as its dated copy of `stamp`, then
// removes the runs that `rule` no longer keeps. False with `error` set ("path: step: reason")
// when a copy failed; old runs are then left as they are.
bool KeepRun(FileSystem& files, const std::string& folder,
             const std::vector<std::string>& file_names, const KeepRule& rule,
             std::string_view stamp, std::string* error);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_RUN_ARCHIVE_H_
