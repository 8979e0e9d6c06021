// A small program that the child-process tests start on either system, with the first argument
// saying what it does:
//   args A B ...       writes each argument after "args", each followed by a NUL byte
//   echo               copies standard input to standard output
//   streams OUT ERR    writes OUT to standard output and ERR to standard error
//   exit N             ends with status N
//   env NAME           writes the variable NAME's value
//   cwd                writes the current folder
//   sleep MS           writes "sleeping\n", then sleeps MS milliseconds
//   burn MS MIB        keeps MIB MiB in use and a processor busy for MS milliseconds
//   spawn FILE         starts itself as "touch-later FILE", writes "spawned\n", then sleeps
//   touch-later FILE   after 2 s, creates FILE
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/program_arguments.h"
#include "platform/terminal.h"

namespace {

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Burn(long ms, long mib) {
  std::vector<char> memory(static_cast<size_t>(mib) << 20);
  for (size_t i = 0; i < memory.size(); i += 4096) memory[i] = static_cast<char>(i);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  volatile unsigned long spin = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 10000; ++i) spin = spin + static_cast<unsigned char>(memory[i % 4096]);
  }
  return 0;
}

// Starts a child that writes `file` 2 s later; stays 30 s unless `stay` is false.
int Spawn(const std::string& self, const std::string& file, bool stay) {
  velk::ChildSpec spec;
  spec.program = self;
  spec.args = {"touch-later", file};
  spec.out = velk::ChildOutput::Discard();
  spec.err = velk::ChildOutput::Discard();
  std::unique_ptr<velk::ChildProcess> child;
  if (const velk::Status started = velk::ChildProcess::Start(spec, &child); !started.ok()) {
    std::cerr << started.Message() << '\n';
    return 1;
  }
  std::cout << "spawned" << std::endl;
  if (stay) SleepMs(30000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  velk::SetUpStandardStreams();
  const std::vector<std::string> args = velk::ProgramArguments(argc, argv);
  if (args.size() < 2) return 2;
  const std::string& mode = args[1];
  const auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (mode == "args") {
    for (size_t i = 2; i < args.size(); ++i) std::cout << args[i] << '\0';
  } else if (mode == "echo") {
    std::cout << std::cin.rdbuf();
  } else if (mode == "streams") {
    std::cout << arg(2);
    std::cerr << arg(3);
  } else if (mode == "exit") {
    return std::atoi(arg(2).c_str());
  } else if (mode == "env") {
    const char* value = std::getenv(arg(2).c_str());
    std::cout << (value != nullptr ? value : "(unset)");
  } else if (mode == "cwd") {
    const std::u8string folder = std::filesystem::current_path().u8string();
    std::cout << std::string(folder.begin(), folder.end());
  } else if (mode == "sleep") {
    std::cout << "sleeping" << std::endl;
    SleepMs(std::atol(arg(2).c_str()));
  } else if (mode == "burn") {
    return Burn(std::atol(arg(2).c_str()), std::atol(arg(3).c_str()));
  } else if (mode == "spawn") {
    return Spawn(velk::ExecutablePath(), arg(2), true);
  } else if (mode == "spawn-and-exit") {
    return Spawn(velk::ExecutablePath(), arg(2), false);
  } else if (mode == "touch-later") {
    SleepMs(2000);
    const std::string file = arg(2);
    std::ofstream(std::filesystem::path(std::u8string(file.begin(), file.end()))) << "late\n";
  } else {
    return 2;
  }
  return 0;
}
