/*
 * Lists the files a run touches by reading its section switches and file names from the
 * configuration, then tells whether a given path lands on one of them. RunFiles reads the
 * configuration afresh on each call and keeps no state. FileNamedBy compares file identities
 * instead of path text, over the list it is handed.
 */
#include "loader/run/run_files.h"

#include <string_view>

#include "loader/frame/section_frame.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

std::vector<RunFile> RunFiles(FileSystem& files, const std::filesystem::path& work_dir,
                              const std::filesystem::path& trace) {
  const std::filesystem::path config = JoinWorkPath(work_dir, "VelkCons.ini");
  std::vector<RunFile> run_files = {{"the configuration file", config}};
  // Joining keeps an absolute trace path as it is; only a relative one lands under `work_dir`.
  if (!trace.empty()) run_files.push_back({"the trace file", work_dir / trace});
  // A missing switch key reads as "No", so its section adds no files.
  auto on = [&](const SectionNames& names) {
    return ReadProfileString(files, config, names.config_section, names.switch_key, "No") == "Yes";
  };
  auto add = [&](const char* what, std::string_view section, std::string_view key,
                 std::string_view fallback) {
    run_files.push_back(
        {what, JoinWorkPath(work_dir, ReadProfileString(files, config, section, key, fallback))});
  };
  // The sections read these keys so, each with its default.
  if (on(kPluReportNames)) add("the report file", "Reports", "ReportFile", "plureport.txt");
  if (on(kPrintLabelNames)) {
    add("the label format file", "LabelFormat", "LabelFile", "Label.lbl");
    add("the label data file", "LabelFormat", "LabelDataFile", "Label.dat");
  }
  if (on(kPluDataNames)) add("the PLU file", kPluDataSection, "PluFile", "plufile.txt");
  if (on(kIngredientNames)) add("the ingredient file", kPluDataSection, "IngredFile", "Ingred.txt");
  return run_files;
}

std::optional<RunFile> FileNamedBy(const std::vector<RunFile>& run_files,
                                   const std::filesystem::path& work_dir,
                                   const std::filesystem::path& path) {
  const FileTarget target = TargetOf(work_dir / path);
  // The first match wins: with LabelFile and LabelDataFile both naming x.lbl, the answer is "the
  // label format file".
  for (const RunFile& file : run_files) {
    if (TargetOf(file.path) == target) return file;
  }
  return std::nullopt;
}

}  // namespace velk
