// The steps that a run shares with --diff: the run summary's path checked, the note of a
// folder without VelkCons.ini, the scale link created and connected, and closed again, and the
// check that standard output took every line.
#ifndef VELKCONS_LOADER_RUN_RUN_STEPS_H_
#define VELKCONS_LOADER_RUN_RUN_STEPS_H_

#include <chrono>
#include <string>

#include "loader/run/run_driver.h"
#include "loader/run/run_summary.h"
#include "loader/run/summary_file.h"

namespace velk {

// The summary is none of the run's files, or the run goes no further: put over the report, it
// would take the place of the totals after the scale has cleared them. False, after a line on
// standard error, when it names one; `file` is then dropped and never written.
bool SummaryIsNoRunFile(DriverEnvironment& env, SummaryFile& file);

// Without VelkCons.ini every section is off: a newcomer who started in the wrong folder learns
// why nothing happens. With it, each name there that nothing reads, and each switch that reads
// as off though it looks on, is a warning line on standard error (setting_warnings.h).
void SayIfNoConfig(DriverEnvironment& env);

// Creates the link, resolves `host` and connects; the summary gets the link's name and the
// address. False, after a line on standard error that says why (the link's own reason when it
// told one to env.diagnostics), when the scale cannot be reached; env.scale_link then holds the
// link when it was created, and the caller closes or releases it.
bool ConnectLink(const std::string& host, DriverEnvironment& env, RunSummary& summary);

// The component runtime, entered for the life of the object and left on every way out.
class ComponentApartment {
 public:
  explicit ComponentApartment(DriverEnvironment& env) : env_(env) { env_.enter_apartment(); }
  ~ComponentApartment() { env_.leave_apartment(); }
  ComponentApartment(const ComponentApartment&) = delete;
  ComponentApartment& operator=(const ComponentApartment&) = delete;

 private:
  DriverEnvironment& env_;
};

// Closes the link and releases it; env.scale_link is then null.
// REQUIRES: env.scale_link holds the run's link.
void CloseLink(DriverEnvironment& env);

// Sets the summary's exit status and time, and writes it at its end when there is a file. False
// when it could not be written (said on standard error): the caller's status then says trouble.
bool EndSummary(DriverEnvironment& env, SummaryFile* file, RunSummary& summary, int status,
                std::chrono::steady_clock::time_point start);

// A script that reads standard output sees nothing when it cannot be written (a full disk, a
// closed pipe): such an end must not pass for a success. `status`, or 2 in place of 0.
int CheckOutput(DriverEnvironment& env, int status);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_RUN_STEPS_H_
