// The names in VelkCons.ini and the label files that nothing reads, and the switches that read
// as off although they look on: a misspelled [PLUData] or DoIt=yes changes nothing in a run,
// so the operator is told, with the file, the line and the known name that was perhaps meant.
#ifndef VELKCONS_LOADER_RUN_SETTING_WARNINGS_H_
#define VELKCONS_LOADER_RUN_SETTING_WARNINGS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velk {

// One line each (UTF-8, no line end), for VelkCons.ini and, when PrintLabel is switched on, its
// label format file and label data file: a section or key that nothing reads with the closest
// known name, a section or key given again (only the first is read), a key before any section,
// a switch whose value is neither exactly "Yes" nor "No", an Errors neither "Stop" nor
// "Continue".
std::vector<std::string> SettingWarnings(FileSystem& files, const std::filesystem::path& work_dir);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_SETTING_WARNINGS_H_
