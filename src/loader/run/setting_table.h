// The names the program reads: for each section of the run, the sections of VelkCons.ini and of
// the label files that it reads, their keys with their kinds and defaults. One table, so that
// --check, --diff and a run's warnings agree on what is known, and so that a name added to a
// reader is added here too.
#ifndef VELKCONS_LOADER_RUN_SETTING_TABLE_H_
#define VELKCONS_LOADER_RUN_SETTING_TABLE_H_

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/frame/section_frame.h"
#include "platform/file_system.h"

namespace velk {

// The file a setting stands in: VelkCons.ini, or one of the two label files that VelkCons.ini
// names in [LabelFormat].
enum class SettingFile { kConfig, kLabelFormat, kLabelData };

enum class SettingKind {
  kSwitch,   // exactly "Yes" switches it on; everything else is off
  kPolicy,   // Errors: exactly "Stop" stops the run after a failure
  kText,     // a text or a number, judged by the section that reads it
  kFile,     // the name of a file of the run, from the working directory
  kWritten,  // written by a Read and read by nothing
};

struct SettingKey {
  std::string name;
  SettingKind kind;
  std::string default_value;
  // A switch: what stays off when it is not exactly "Yes" ("PLUData stays off"). A file: what
  // the file is ("the PLU file").
  std::string what;
  // A file key that names one of the label files: which.
  SettingFile names = SettingFile::kConfig;
};

// What one section of the run reads from one section of a file.
struct SettingSection {
  const SectionNames* owner;  // the section of the run that reads it
  SettingFile file;
  std::string_view header;  // the name in brackets
  std::vector<SettingKey> keys;
};

// The whole table, in the run's order. PLUData and Ingredient share [PLU_Data]: each has its own
// entry with the keys it reads.
std::span<const SettingSection> SettingTable();

// The key of VelkCons.ini that names the label file `file`, with its default.
const SettingKey& LabelFileKey(SettingFile file);

// The label file `file` as VelkCons.ini in `work_dir` names it; `shown` gets the name as
// messages give it (UTF-8).
std::filesystem::path LabelFilePath(FileSystem& files, const std::filesystem::path& work_dir,
                                    SettingFile file, std::string* shown);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_SETTING_TABLE_H_
