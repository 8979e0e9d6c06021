// What VelkCons says about itself: `--help` (also `-h` and `/?`) and `--version`; and the
// first argument that asks for no run: `--check` and `--diff`. No host name begins with "-" or
// "/?", so none ever stands in the way of a run.
#ifndef VELKCONS_LOADER_RUN_USAGE_H_
#define VELKCONS_LOADER_RUN_USAGE_H_

#include <ostream>
#include <string>
#include <vector>

namespace velk {

enum class InfoRequest { kNone, kHelp, kVersion, kCheck, kDiff };

// What the first argument after the program name asks for.
InfoRequest InfoRequestOf(const std::vector<std::string>& args);

// The command line, the environment variables, the exit statuses and where the docs are.
void WriteUsage(std::ostream& out);

// "VelkCons 1.1.0".
void WriteVersion(std::ostream& out);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_USAGE_H_
