// Chromium without a screen, for the tests and benchmarks that load a page in a real browser:
// where it is, and the command line that starts it with nothing of its own on the network and a
// fresh profile.
#ifndef VELKCONS_TESTING_E2E_HEADLESS_CHROMIUM_H_
#define VELKCONS_TESTING_E2E_HEADLESS_CHROMIUM_H_

#include <string>
#include <vector>

namespace velk {

// VELK_CHROMIUM, or chromium (or chromium-browser) in PATH; empty when none is there.
std::string FindChromium();

// The program and its options up to the page: headless, no GPU, no QUIC, no first-run, no
// background networking, component updates or sync, its profile in `profile_dir` (a fresh
// folder), and no sandbox when running as root, where Chromium's sandbox refuses to start.
std::vector<std::string> HeadlessChromium(const std::string& chromium,
                                          const std::string& profile_dir);

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_HEADLESS_CHROMIUM_H_
