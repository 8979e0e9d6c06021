// The run summary that VelkCons writes at the end of a run when VELKCONS_SUMMARY names a file:
// a JSON object with the host, whether the link was opened, the exit status, and one object per
// section in run order with its counts. This is the part of it that the fleet's table shows;
// the whole text goes into the fleet's JSON as it is.
#ifndef VELKCONS_FLEET_SUMMARY_READER_H_
#define VELKCONS_FLEET_SUMMARY_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "sections/section_names.h"

namespace velk::fleet {

inline constexpr std::string_view kPluReport = kPluReportNames.name;
inline constexpr std::string_view kPrintLabel = kPrintLabelNames.name;
inline constexpr std::string_view kPluData = kPluDataNames.name;
inline constexpr std::string_view kIngredient = kIngredientNames.name;

struct SectionSummary {
  std::string name;
  bool ran = false;  // switched on
  bool failed = false;
  // PLUData and Ingredient.
  int64_t lines = 0;
  int64_t written = 0;
  int64_t failed_records = 0;
  int64_t skipped = 0;
  // PluReport.
  int64_t plus_downloaded = 0;
  bool command_38_sent = false;
};

// A summary's "state": VelkCons puts the summary of a run under way in place at its start
// ("running"), SIGINT and SIGTERM leave "interrupted", and the summary of its end says "ended"
// (as does one without a state, from VelkCons before the state was written).
inline constexpr std::string_view kEnded = "ended";

struct RunSummary {
  bool connected = false;
  std::string state{kEnded};
  int exit_status = 0;  // once ended
  double seconds = 0;
  std::vector<SectionSummary> sections;
  std::string json;  // the text VelkCons wrote

  // The section of that name, or null when the summary has none.
  const SectionSummary* Section(std::string_view name) const;
};

// Invalid, saying why, when `text` is not a JSON object of that form (an exit status is needed
// only once ended). Keys this reader does not know are left alone. The failed records and skipped
// lines are counted by their counts, or by the length of their lists where a summary has no counts.
Status ParseRunSummary(std::string_view text, RunSummary* summary);

// ParseRunSummary of the file at `path`; a file that cannot be read is "no run summary (reason)".
Status ReadRunSummary(FileSystem& files, const std::string& path, RunSummary* summary);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_SUMMARY_READER_H_
