#include "fleet/status_page_file.h"

#include <vector>

#include "fleet/fleet_history.h"
#include "fleet/status_page.h"
#include "platform/paths.h"

namespace velk::fleet {

Status WriteStatusPage(FileSystem& files, const StatusPageSource& source,
                       const std::string& page_path, std::ostream& err) {
  constexpr std::string_view kNotWritten = "the status page was not written: ";
  std::vector<FleetRun> runs;
  std::string kept;
  if (!source.json_path.empty()) {
    ReadFleetHistory(files, source.json_path, source.nights, &runs, err);
    // A result that cannot be read back holds no copy of this run: the run is added below.
    if (!source.this_run.empty()) {
      files.ReadFile(Utf8Path(source.json_path), &kept, source.this_run.size());
    }
  }
  // This run is the newest, also when its JSON could not be written.
  FleetRun this_run;
  if (!source.this_run.empty() && kept != source.this_run &&
      ParseFleetRun(source.this_run, &this_run).ok()) {
    if (runs.size() == source.nights) runs.erase(runs.begin());
    runs.push_back(std::move(this_run));
  }
  if (runs.empty()) {
    return Status::Error(std::string(kNotWritten) + "no fleet result in " + source.json_path);
  }
  return ReplaceFile(files, Utf8Path(page_path), StatusPage(runs))
      .Within(std::string(kNotWritten) + page_path);
}

}  // namespace velk::fleet
