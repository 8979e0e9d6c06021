// The files of past runs, kept as dated copies beside the newest, as platform/dated_copies.h
// names and bounds them: velkcons.err of the run of 22 December 2026 at 01:30:00 UTC is also
// velkcons-2026-12-22T013000Z.err. All the copies of one fleet run carry its start, so that a
// night's files are found together.
#ifndef VELKCONS_FLEET_RUN_ARCHIVE_H_
#define VELKCONS_FLEET_RUN_ARCHIVE_H_

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/dated_copies.h"
#include "platform/file_system.h"

namespace velk::fleet {

// Keeps each of `file_names` in `folder` that is there as its dated copy of `time`, then removes
// the copies of each that `bound` no longer keeps, never this run's. `copies` gets each copied
// name's copy (UTF-8 paths). Returns the first failure, the file system's within what was not
// done ("this run's copy was not made: path: step: reason", "older copies were not removed:
// folder: ..."); the older copies of a file whose copy failed are left as they are, and the files
// of `file_names` after a failure get no copy.
// The temporaries of copies that a killed velkfleet left go first.
Status KeepRunFiles(FileSystem& files, const std::string& folder,
                    const std::vector<std::string>& file_names, const CopyBound& bound,
                    std::chrono::system_clock::time_point time,
                    std::map<std::string, std::string>* copies);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_RUN_ARCHIVE_H_
