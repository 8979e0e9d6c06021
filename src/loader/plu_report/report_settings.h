// Where the PluReport section puts its report, and where it keeps the report's dated copies:
// [Reports] ReportFile and Delimiter, and Archive and ArchiveKeep.
//
// Archive: empty (the default) keeps the copies in the folder "archive" beside the report file;
// "No" keeps none; any other value names the folder, relative to the working directory.
// ArchiveKeep: how many of this scale's copies stay ("30") or for how many days ("365d", the
// default); "0" keeps every copy.
#ifndef VELKCONS_LOADER_PLU_REPORT_REPORT_SETTINGS_H_
#define VELKCONS_LOADER_PLU_REPORT_REPORT_SETTINGS_H_

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dated_copies.h"
#include "platform/file_system.h"
#include "sections/section_names.h"

namespace velk {

inline constexpr std::string_view kDefaultArchiveKeep = "365d";

struct ReportSettings {
  std::filesystem::path report;
  char delimiter = ';';
  // Empty when Archive says No.
  std::filesystem::path archive;
  // Nothing when ArchiveKeep is no bound; every copy then stays.
  std::optional<CopyBound> keep;
  std::string keep_text;  // ArchiveKeep as written
};

// [Reports] of the configuration at `config` (ReportFile default plureport.txt, Delimiter ";",
// ArchiveKeep kDefaultArchiveKeep), the files under `work_dir`. Never fails: a bad ArchiveKeep
// gives no `keep` and its text, for BadArchiveKeepLine.
ReportSettings ReadReportSettings(FileSystem& files, const std::filesystem::path& work_dir,
                                  const std::filesystem::path& config);

// The line that names an ArchiveKeep that is no bound, without its line end.
std::string BadArchiveKeepLine(const ReportSettings& settings);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_REPORT_REPORT_SETTINGS_H_
