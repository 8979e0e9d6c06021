#include "fleet/status_page_file.h"

#include <vector>

#include "fleet/fleet_history.h"
#include "fleet/status_page.h"
#include "platform/paths.h"

namespace velk::fleet {

bool WriteStatusPage(FileSystem& files, const StatusPageSource& source,
                     const std::string& page_path, std::ostream& err) {
  std::vector<FleetRun> runs;
  std::string kept;
  if (!source.json_path.empty()) {
    ReadFleetHistory(files, source.json_path, source.nights, &runs, err);
    if (!source.this_run.empty()) {
      files.ReadFile(Utf8Path(source.json_path), &kept, source.this_run.size());
    }
  }
  // This run is the newest, also when its JSON could not be written.
  FleetRun this_run;
  std::string error;
  if (!source.this_run.empty() && kept != source.this_run &&
      ParseFleetRun(source.this_run, &this_run, &error)) {
    if (runs.size() == source.nights) runs.erase(runs.begin());
    runs.push_back(std::move(this_run));
  }
  if (runs.empty()) {
    err << "velkfleet: the status page was not written: no fleet result in " << source.json_path
        << std::endl;
    return false;
  }
  const Status status = ReplaceFile(files, Utf8Path(page_path), StatusPage(runs));
  if (!status.ok()) {
    err << "velkfleet: the status page was not written: " << page_path << ": " << status.Message()
        << std::endl;
  }
  return status.ok();
}

}  // namespace velk::fleet
