// VelkCons <host>: loads one scale from the files of the working directory.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "loader/frame/terminal_prompts.h"
#include "loader/run/run_driver.h"
#include "platform/file_system.h"
#include "platform/host_lookup.h"
#include "platform/terminal.h"
#include "scalelink/factory.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  velk::SetUpStandardStreams();
  static velk::TerminalPrompts prompts(std::cin, std::cerr, velk::StdinIsTerminal(),
                                       velk::StderrIsTerminal());
  // Static, so that the link stays reachable on the paths that end without releasing it.
  static velk::DriverEnvironment env{
      std::cout,
      std::cerr,
      prompts,
      velk::FileSystem::Default(),
      velk::FileSystem::Default().CurrentFolder(),
      [](velk::ITVelkSM** link) {
        return velk::CreateInstance(velk::CLSID_TVelkSM, velk::IID_ITVelkSM, link);
      },
      velk::ResolveIPv4,
      [](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      },
      velk::StderrIsTerminal(),
      velk::StandardSections(),
  };
  if (const char* summary = std::getenv("VELKCONS_SUMMARY")) env.summary_path = summary;
  if (const char* trace = std::getenv("VELKSM_TRACE")) env.trace_path = trace;
  if (const char* exit_mode = std::getenv("VELKCONS_EXIT")) env.exit_mode = exit_mode;
  std::vector<std::string> args(argv, argv + argc);
  int status = velk::RunDriver(args, env);
  std::cout.flush();
  return status;
}
