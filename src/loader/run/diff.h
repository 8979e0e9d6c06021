// VelkCons --diff <host>: what a run would change in the scale, before it runs. Connects, reads
// what the scale holds for each record the files name, and shows per record new, changed
// (field by field) or unchanged, for PLUData, Ingredient and a PrintLabel Write: the records
// are those the sections themselves would write, read back through their own rules. Nothing is
// written and no command is sent.
#ifndef VELKCONS_LOADER_RUN_DIFF_H_
#define VELKCONS_LOADER_RUN_DIFF_H_

#include <string>
#include <vector>

#include "loader/run/run_driver.h"

namespace velk {

// `args` is the command line, "--diff" and the host after the program name. 0 when nothing
// would change, 1 when something would, 2 for trouble: a usage error, no connection, a file
// that cannot be read, a record of the scale that cannot be read.
int RunDiff(const std::vector<std::string>& args, DriverEnvironment& env);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_DIFF_H_
