/*
 * Looks up a Chromium program and builds the argument vector for it, with the program as first
 * element; neither function starts a process.
 */
#include "testing/e2e/headless_chromium.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/child_process.h"

namespace velk {

std::string FindChromium() {
  if (const char* named = std::getenv("VELK_CHROMIUM"); named != nullptr && *named != '\0') {
    // A variable that is set decides alone: when it names no program file the result is empty, and
    // PATH is not searched.
    return IsProgramFile(named) ? named : "";
  }
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string program = folder + "/" + name;
      // An empty folder, as between the colons of "/bin::/opt", is passed over; joined with the
      // name it would become "/chromium" in the root folder.
      if (!folder.empty() && IsProgramFile(program)) return program;
    }
  }
  return {};
}

std::vector<std::string> HeadlessChromium(const std::string& chromium,
                                          const std::string& profile_dir) {
  std::vector<std::string> argv = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile_dir};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  return argv;
}

}  // namespace velk
