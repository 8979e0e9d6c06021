// Running a program to its end in tests: arguments, extra environment, working folder, captured
// standard output and error, and a deadline after which the program is killed.
#ifndef VELKCONS_TESTING_E2E_PROCESS_H_
#define VELKCONS_TESTING_E2E_PROCESS_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velk {

struct ProcessResult {
  // The exit status; 128 + the signal number when a signal ended it; -1 when it could not start
  // (`err` then says why).
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;
  bool killed = false;  // by kill_when
  // Wall time from start to end.
  double seconds = 0;
};

// Runs `argv` in `work_dir` (the current folder when empty), with `env` added to this process's
// environment and standard input empty. Kills it after `timeout_ms`, or as soon as `kill_when`
// (asked every few milliseconds when given) says so: a crash or a power cut in the middle of
// its work.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& work_dir,
                         int timeout_ms = 30000, const std::function<bool()>& kill_when = {});

// Waits, at most `timeout_ms`, until `done` holds, asking again whenever a child may have ended
// and at least every 20 ms; false when it never held.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000);

// The command that runs VelkCons with `args`: this build's program or, when the environment names
// one, VELKCONS_EXE run through the launcher VELKCONS_LAUNCHER, looked up in PATH (the Windows
// build under Wine: VELKCONS_LAUNCHER=wine VELKCONS_EXE=build/windows/VelkCons.exe), so that the
// same end-to-end tests check both builds.
std::vector<std::string> VelkConsCommand(const std::vector<std::string>& args);

// The same for velkfleet: this build's, or VELKFLEET_EXE through VELKCONS_LAUNCHER (under Wine:
// VELKFLEET_EXE=build/windows/velkfleet.exe, which runs the VelkCons.exe beside it).
std::vector<std::string> VelkfleetCommand(const std::vector<std::string>& args);

// True when the VelkCons of VelkConsCommand is a Windows program under Wine: it sees no FIFOs and
// no devices of /dev, which only POSIX systems have.
bool VelkConsRunsUnderWine();

// `path` as the VelkCons of VelkConsCommand names it in its messages: as it is, or, under Wine,
// on the drive Z: that shows the Unix file system ("/tmp/x" is "Z:\\tmp\\x").
std::string PathSeenByVelkCons(const std::string& path);

// The same for the velkfleet of VelkfleetCommand.
std::string PathSeenByVelkfleet(const std::string& path);

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_PROCESS_H_
