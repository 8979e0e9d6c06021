// The files a run reads or writes, as VelkCons.ini names them: the configuration itself, the
// trace file when there is one, and the files of the sections switched on. The run summary must
// be none of them: written over the report, it would put the summary where the totals were,
// after the scale has cleared them.
#ifndef VELKCONS_LOADER_RUN_RUN_FILES_H_
#define VELKCONS_LOADER_RUN_RUN_FILES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velk {

struct RunFile {
  std::string what;  // "the report file"
  std::filesystem::path path;
};

// `trace` is VELKSM_TRACE's file, empty for none; a relative path is taken from `work_dir`.
std::vector<RunFile> RunFiles(FileSystem& files, const std::filesystem::path& work_dir,
                              const std::filesystem::path& trace);

// The file of `run_files` that `path` names (relative: from `work_dir`), whatever the name: the
// identity that `files` gives decides, so a symbolic link or ".." does not hide it.
std::optional<RunFile> FileNamedBy(FileSystem& files, const std::vector<RunFile>& run_files,
                                   const std::filesystem::path& work_dir,
                                   const std::filesystem::path& path);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_RUN_FILES_H_
