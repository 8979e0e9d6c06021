/*
 * Runs a whole load: prints the banner, checks the arguments and the working directory, creates
 * the link, resolves the host, connects, and passes one shared context to the sections in turn.
 * The sections report back through the flags in that context, which decide after each one whether
 * the run goes on. The returned int serves as the exit status.
 */
#include "loader/run_driver.h"

#include <exception>

#include "loader/failed_call_reporter.h"
#include "loader/ingredient_section.h"
#include "loader/plu_data_section.h"
#include "loader/plu_report_section.h"
#include "loader/print_label_section.h"
#include "platform/code_page.h"

namespace velk {

std::vector<Section> StandardSections() {
  return {PluReportSection, PrintLabelSection, PluDataSection, IngredientSection};
}

namespace {

// The connection-failure path: the box, and the end of the run with status 0.
int ConnectionFailed(DriverEnvironment& env) {
  env.prompts.ShowMessage(kConnectFailedText);
  return 0;
}

// Disconnects while the pointer is still held, then clears it so that env keeps no released link.
void CloseLink(DriverEnvironment& env) {
  env.scale_link->set_Connected(kOleFalse);
  env.scale_link->Release();
  env.scale_link = nullptr;
}

}  // namespace

int RunDriver(const std::vector<std::string>& args, DriverEnvironment& env) {
  env.out << "VelkCons.exe ver. 1.1\n"
          << "VelkCons.exe has started...\n"
          << std::flush;
  env.scale_link = nullptr;
  if (args.size() < 2 || args.size() > 4) {
    env.err << "Command line error.\n" << std::flush;
    return 1;
  }

  // Every file is named relative to the working directory: without one, nothing can be found,
  // and nothing may be written elsewhere.
  if (env.work_dir.empty()) {
    env.err << "VelkCons.exe: the working directory cannot be determined.\n" << std::flush;
    return 2;
  }

  HRESULT created = env.create_link(&env.scale_link);
  // A success status with a null link counts as a failure too.
  if (created < 0 || env.scale_link == nullptr) {
    env.err << "Cannot create the scale link (status " << created << ").\n" << std::flush;
    env.scale_link = nullptr;
    return ConnectionFailed(env);
  }

  const std::string& host = args[1];
  std::string dotted;
  std::string error;
  if (!env.resolve(host, &dotted, &error)) {
    env.err << "VelkCons.exe: " << error << "\n" << std::flush;
    return ConnectionFailed(env);
  }
  env.scale_link->set_IPAddress(Utf8ToUtf16(dotted));
  // Any nonzero status is a refusal, positive ones included.
  if (env.scale_link->set_Connected(kOleTrue) != 0) return ConnectionFailed(env);

  RunFlags flags;
  SectionContext context{*env.scale_link, env.prompts, env.out,   env.err,          env.files,
                         env.work_dir,    flags,       env.sleep, env.show_progress};
  try {
    bool stopped = false;
    for (const Section& section : env.sections) {
      section(context);
      // Both flags are needed: a failure under Continue goes on to the next section. stop_on_error
      // is not cleared below, so it carries over until a section sets it again.
      if (flags.stop_on_error && flags.error_flag != 0) {
        env.out << "VelkCons.exe - error\n" << std::flush;
        stopped = true;
        break;
      }
      flags.error_flag = 0;
    }
    if (!stopped) env.out << "VelkCons.exe - end\n" << std::flush;
  } catch (const AbnormalTermination&) {
    // Output goes first, so that the error follows it on a shared console. The link is neither
    // disconnected nor released on this path.
    env.out.flush();
    env.err << "Abnormal program termination\n" << std::flush;
    return 3;
  } catch (const std::exception& e) {
    env.out.flush();
    env.err << "VelkCons.exe: the run stopped on an unexpected error: " << e.what() << "\n"
            << std::flush;
    CloseLink(env);
    return 2;
  }
  CloseLink(env);
  return 0;
}

}  // namespace velk
