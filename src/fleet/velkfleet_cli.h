// The command line of the fleet runner:
//   velkfleet [-j N] [--timeout S] [--retries N] [--retry-pause S] [--only NAME,...]
//             [--json FILE] [--keep N|Nd] [--on-failure CMD] [--status-page FILE
//             [--status-nights N]] [--velkcons PATH] FLEETFILE
//   velkfleet --status-from JSON --status-page FILE [--status-nights N]
//   velkfleet --version | --help
// Writes: the table on standard output, each scale's run files kept as dated copies under --keep
// (run_archive.h), the JSON result and its dated copy with --json, the status page with
// --status-page; runs --on-failure's command once at the end when the status is not 0.
// Exit status: 0 every scale ok, 1 any scale not ok (or the JSON or the status page not
// written), 2 a usage or fleet file error; with --status-from, 0 once the page is written;
// --version and --help 0.
#ifndef VELKCONS_FLEET_VELKFLEET_CLI_H_
#define VELKCONS_FLEET_VELKFLEET_CLI_H_

#include <ostream>

#include "platform/env.h"

namespace velk::fleet {

constexpr int kExitNotOk = 1;
constexpr int kExitUsage = 2;

// `env` dates the fleet's result and times it.
int VelkfleetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  Env& env = Env::Default());

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_VELKFLEET_CLI_H_
