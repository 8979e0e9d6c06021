/*
 * Each step here puts its trouble on env.err and hands the caller a bool or a status to act on.
 * ConnectLink leaves its link in env.scale_link, which CloseLink later disconnects and releases.
 * ConnectLink and EndSummary fill different fields of one RunSummary, so the caller passes the
 * same object to both.
 */
#include "loader/run/run_steps.h"

#include <optional>

#include "loader/frame/section_frame.h"
#include "loader/frame/transfer_outcome.h"
#include "loader/run/run_files.h"
#include "loader/run/setting_warnings.h"
#include "platform/code_page.h"
#include "platform/paths.h"

namespace velk {

bool SummaryIsNoRunFile(DriverEnvironment& env, SummaryFile& file) {
  const std::optional<RunFile> clash = FileNamedBy(
      env.files, RunFiles(env.files, env.work_dir, env.trace_path), env.work_dir, file.path());
  if (!clash) return true;
  env.err << "VelkCons.exe: VELKCONS_SUMMARY names " << clash->what << " of this run ("
          << PathText(clash->path) << "); nothing was done.\n"
          << std::flush;
  file.Drop();
  return false;
}

void SayIfNoConfig(DriverEnvironment& env) {
  if (FileExists(env.files, JoinWorkPath(env.work_dir, kConfigFileName))) {
    for (const std::string& line : SettingWarnings(env.files, env.work_dir)) {
      env.err << "VelkCons.exe: warning: " << line << "\n";
    }
    env.err << std::flush;
    return;
  }
  env.err << "VelkCons.exe: no VelkCons.ini in " << PathText(env.work_dir)
          << "; every section is off.\n"
          << std::flush;
}

bool ConnectLink(const std::string& host, DriverEnvironment& env, RunSummary& summary) {
  const Status created = env.create_link(&env.scale_link, &summary.link);
  // A creation that reports success but leaves a null pointer counts as a failure too; the text
  // for kSOk then stands in for a reason.
  if (!created.ok() || env.scale_link == nullptr) {
    env.err << "VelkCons.exe: cannot create the scale link: "
            << (created.ok() ? DescribeStatus(nullptr, kSOk) : created.Message()) << "\n"
            << std::flush;
    // Null tells the caller that there is no link to close or release.
    env.scale_link = nullptr;
    return false;
  }
  std::string dotted;
  if (const Status resolved = env.resolve(host, &dotted); !resolved.ok()) {
    env.err << "VelkCons.exe: " << resolved.Message() << "\n";
    // "VelkCons check" is a scale named check to the command line.
    for (const char* option : {"check", "diff", "help", "version"}) {
      // This compares the text, not the pointers: host "diff" brings up the hint for --diff.
      if (host == option) {
        env.err << "VelkCons.exe: \"" << host << "\" was taken as the scale's host name; "
                << "perhaps VelkCons --" << option << " was meant\n";
      }
    }
    env.err << std::flush;
    return false;
  }
  // Recorded before the connection is tried, so the summary of a failed connection still shows
  // which address was used.
  summary.address = dotted;
  env.scale_link->set_IPAddress(Utf8ToUtf16(dotted));
  // Every nonzero result is a failure here, even a positive one such as S_FALSE (1), which the
  // FAILED macro would let pass.
  if (const HRESULT connected = env.scale_link->set_Connected(kOleTrue); connected != 0) {
    // The box says only that the scale cannot be reached; this line says where and why.
    const std::string why = TakeFailureReason(env.diagnostics);
    env.err << "VelkCons.exe: cannot connect to the scale at "
            << (why.empty() ? dotted + ": " + DescribeStatus(nullptr, connected) : why) << "\n"
            << std::flush;
    return false;
  }
  return true;
}

void CloseLink(DriverEnvironment& env) {
  // Disconnecting has to come before Release, after which the pointer may no longer be used. Its
  // result is ignored, so the release happens either way.
  env.scale_link->set_Connected(kOleFalse);
  env.scale_link->Release();
  env.scale_link = nullptr;
}

bool EndSummary(DriverEnvironment& env, SummaryFile* file, RunSummary& summary, int status,
                std::chrono::steady_clock::time_point start) {
  // Status and time are set before the test for a file, so the caller's summary is complete even
  // when none is written.
  summary.exit_status = status;
  summary.seconds = std::chrono::duration<double>(env.system->Now() - start).count();
  if (file == nullptr) return true;
  const Status written = file->End(summary);
  if (written.ok()) return true;
  env.err << "VelkCons.exe: the run summary was not written: " << written.Message() << "\n"
          << std::flush;
  return false;
}

int CheckOutput(DriverEnvironment& env, int status) {
  // Buffered lines may reach the device only at this flush, so the stream's state is tested after
  // it.
  env.out.flush();
  if (env.out) return status;
  env.err << "VelkCons.exe: standard output could not be written; its lines are lost.\n"
          << std::flush;
  // A status that already tells of trouble is kept: 0 becomes 2, while 1 stays 1.
  return status == 0 ? 2 : status;
}

}  // namespace velk
