// VelkCons <host>: loads one scale from the files of the working directory.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "component/run_link.h"
#include "loader/frame/terminal_prompts.h"
#include "loader/run/run_driver.h"
#include "platform/component_runtime.h"
#include "platform/file_system.h"
#include "platform/host_lookup.h"
#include "platform/terminal.h"
#include "scalelink/link_settings.h"
#include "scalelink/stream_diagnostics.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  velk::SetUpStandardStreams();
  static velk::TerminalPrompts prompts(std::cin, std::cerr, velk::StdinIsTerminal(),
                                       velk::StderrIsTerminal());
  // The link's settings, read once; what they refuse fails the creation of the link.
  static velk::LinkSettings link_settings;
  static std::vector<std::string> setting_errors;
  velk::ReadLinkSettings(std::getenv, &link_settings, &setting_errors);
  static velk::StreamDiagnostics diagnostics(std::cerr);
  // Static, so that the link stays reachable on the paths that end without releasing it.
  static velk::DriverEnvironment env{
      std::cout,
      std::cerr,
      prompts,
      velk::FileSystem::Default(),
      velk::FileSystem::Default().CurrentFolder(),
      [](velk::ITVelkSM** link, std::string* which) {
        return velk::CreateRunLink(link_settings, setting_errors, &diagnostics,
                                   velk::FileSystem::Default(), std::cerr, link, which);
      },
      velk::ResolveIPv4,
      [](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      },
      velk::StderrIsTerminal(),
      velk::StandardSections(),
  };
  env.diagnostics = &diagnostics;
  env.enter_apartment = velk::EnterComponentApartment;
  env.leave_apartment = velk::LeaveComponentApartment;
  if (const char* summary = std::getenv("VELKCONS_SUMMARY")) env.summary_path = summary;
  if (const char* trace = std::getenv("VELKSM_TRACE")) env.trace_path = trace;
  if (const char* exit_mode = std::getenv("VELKCONS_EXIT")) env.exit_mode = exit_mode;
  std::vector<std::string> args(argv, argv + argc);
  int status = velk::RunDriver(args, env);
  std::cout.flush();
  return status;
}
