// Where velkfleet's status page comes from and goes to: the kept JSON results in, the page's
// file out, put in place whole.
#ifndef VELKCONS_FLEET_STATUS_PAGE_FILE_H_
#define VELKCONS_FLEET_STATUS_PAGE_FILE_H_

#include <ostream>
#include <string>

#include "platform/file_system.h"

namespace velk::fleet {

struct StatusPageSource {
  std::string json_path;  // the JSON result whose dated copies hold the nights before; or empty
  std::string this_run;   // the JSON of the run just ended; empty when no scale was run
  size_t nights = 0;
};

// Writes the page of the newest `nights` runs of `source` to `page_path`. Fails when there is no
// run to show or the page was not written ("the status page was not written: ..."); a result
// left out is named on `err`, and the page goes on without it.
Status WriteStatusPage(FileSystem& files, const StatusPageSource& source,
                       const std::string& page_path, std::ostream& err);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_STATUS_PAGE_FILE_H_
