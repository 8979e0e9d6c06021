// velkfleet: VelkCons for every scale of a fleet file.
#include <iostream>
#include <string>
#include <vector>

#include "fleet/velkfleet_cli.h"
#include "platform/program_arguments.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  velk::SetUpStandardStreams();
  // The arguments as UTF-8, so that a fleet file or folder with any name is found on Windows.
  const std::vector<std::string> args = velk::ProgramArguments(argc, argv);
  std::vector<const char*> arg_texts;
  for (const std::string& arg : args) arg_texts.push_back(arg.c_str());
  return velk::fleet::VelkfleetMain(static_cast<int>(arg_texts.size()), arg_texts.data(), std::cout,
                                    std::cerr);
}
