// VelkCons --check: the files checked before a run touches the scale. Reads VelkCons.ini and
// every file the switched-on sections would use, through the sections' own rules, and names
// each problem with its file and line, then what each section would do, on standard output. No
// file is written and no scale is reached.
#ifndef VELKCONS_LOADER_RUN_CHECK_H_
#define VELKCONS_LOADER_RUN_CHECK_H_

#include <string>
#include <vector>

#include "loader/run/run_driver.h"

namespace velk {

// `args` is the command line, "--check" first after the program name. 0 when nothing was found,
// 1 when a problem was, 2 for a usage error or without a working directory.
int RunCheck(const std::vector<std::string>& args, DriverEnvironment& env);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_CHECK_H_
