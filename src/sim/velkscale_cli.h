// The command line of the scale simulator:
//   velkscale serve [--bind ADDR] [--port N] [--scales N] [--db PATH] [--fault SPEC]... [--quiet]
//   velkscale dump [--db PATH]
//   velkscale load [--db PATH] FILE
// Exit status: 0 done, 1 failure (database, port, file, output), 2 usage error.
#ifndef VELKCONS_SIM_VELKSCALE_CLI_H_
#define VELKCONS_SIM_VELKSCALE_CLI_H_

#include <ostream>

namespace velk::sim {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int VelkscaleMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace velk::sim

#endif  // VELKCONS_SIM_VELKSCALE_CLI_H_
