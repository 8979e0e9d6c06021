/*
 * Turns the [Reports] keys into the paths, delimiter and copy bound of a ReportSettings. Nothing
 * is reported here: a bad ArchiveKeep leaves `keep` empty, and the caller can print
 * BadArchiveKeepLine().
 */
#include "loader/plu_report/report_settings.h"

#include "loader/frame/data_file.h"
#include "loader/frame/text_rules.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

ReportSettings ReadReportSettings(FileSystem& files, const std::filesystem::path& work_dir,
                                  const std::filesystem::path& config) {
  auto read = [&](std::string_view key, std::string_view fallback) {
    return ReadProfileString(files, config, kReportsSection, key, fallback);
  };
  ReportSettings settings;
  settings.report = JoinWorkPath(work_dir, read("ReportFile", "plureport.txt"));
  settings.delimiter = FieldDelimiter(read("Delimiter", ";"));
  const std::string archive = read("Archive", "");
  if (archive.empty()) {
    // Follows the report: ReportFile=out\totals.csv puts the copies in out/archive.
    settings.archive = settings.report.parent_path() / "archive";
  } else if (archive != "No") {
    settings.archive = JoinWorkPath(work_dir, archive);
  }
  // Kept as text too, because the message quotes it.
  settings.keep_text = read("ArchiveKeep", kDefaultArchiveKeep);
  settings.keep = ParseCopyBound(settings.keep_text);
  return settings;
}

std::string BadArchiveKeepLine(const ReportSettings& settings) {
  return "VelkCons.ini: [Reports] ArchiveKeep " + QuoteFileText(settings.keep_text) +
         " is neither a number of copies (30) nor of days (365d); every copy is kept";
}

}  // namespace velk
