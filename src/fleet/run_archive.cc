#include "fleet/run_archive.h"

#include <filesystem>

#include "platform/paths.h"

namespace velk::fleet {

Status KeepRunFiles(FileSystem& files, const std::string& folder,
                    const std::vector<std::string>& file_names, const CopyBound& bound,
                    std::chrono::system_clock::time_point time,
                    std::map<std::string, std::string>* copies) {
  const std::filesystem::path where = Utf8Path(folder);
  for (const std::string& name : file_names) {
    const std::filesystem::path file = where / Utf8Path(name);
    if (!FileExists(files, file)) continue;
    // The copies of a velkfleet that was killed while it made them.
    RemoveStaleCopyTemporaries(files, where, Utf8Path(name));
    std::filesystem::path copy;
    Status status = KeepDatedCopy(files, file, where, time, &copy);
    if (!status.ok()) {
      return status.Within("this run's copy was not made: " + PathText(copy.empty() ? file : copy));
    }
    (*copies)[name] = PathText(copy);
    int removed = 0;
    // A clock set back dates this run's copy before older ones: it stays all the same, so that
    // what --on-failure is handed is there.
    status = PruneDatedCopies(files, where, Utf8Path(name), bound, time, &removed, {"", {copy}});
    if (!status.ok()) return status.Within("older copies were not removed: " + folder);
  }
  return Status();
}

}  // namespace velk::fleet
