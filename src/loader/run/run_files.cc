/*
 * Gathers the files that the configuration puts in play for one run, then looks a path up among
 * them by file identity rather than by spelling. FileNamedBy searches the list that RunFiles
 * returns.
 */
#include "loader/run/run_files.h"

#include <string_view>

#include "loader/frame/section_frame.h"
#include "loader/run/setting_table.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

std::vector<RunFile> RunFiles(FileSystem& files, const std::filesystem::path& work_dir,
                              const std::filesystem::path& trace) {
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  std::vector<RunFile> run_files = {{"the configuration file", config}};
  // An absolute trace path stays as it is, because `/` with an absolute right side discards the
  // left.
  if (!trace.empty()) run_files.push_back({"the trace file", work_dir / trace});
  for (const SettingSection& section : SettingTable()) {
    const SectionNames& owner = *section.owner;
    if (section.file != SettingFile::kConfig ||
        ReadProfileString(files, config, owner.config_section, owner.switch_key, "No") != "Yes") {
      continue;
    }
    for (const SettingKey& key : section.keys) {
      if (key.kind != SettingKind::kFile) continue;
      // A key left out still lists its default file: with PLU_Data on and no file key, plufile.txt
      // is in the list.
      const std::string name =
          ReadProfileString(files, config, section.header, key.name, key.default_value);
      run_files.push_back({key.what, JoinWorkPath(work_dir, name)});
    }
  }
  return run_files;
}

std::optional<RunFile> FileNamedBy(FileSystem& files, const std::vector<RunFile>& run_files,
                                   const std::filesystem::path& work_dir,
                                   const std::filesystem::path& path) {
  const FileTarget target = TargetOf(files, work_dir / path);
  for (const RunFile& file : run_files) {
    // The first match wins, so a file listed twice is named by its earlier entry.
    if (TargetOf(files, file.path) == target) return file;
  }
  return std::nullopt;
}

}  // namespace velk
