/*
 * Sorts a command line by its first argument into a request for information or none, and prints
 * the help and version texts. The help is two fixed pieces with the link settings' own text
 * between them. Sorting checks neither the host after --diff nor surplus arguments.
 */
#include "loader/run/usage.h"

#include <string_view>

#include "scalelink/link_settings.h"
#include "velk_version.h"

namespace velk {

// Ends with the heading of the environment list, so LinkSettingsUsage() must follow directly;
// kUsageTail then continues the same list.
constexpr std::string_view kUsageHead =
    "Usage: VelkCons <host> [<ignored> [<ignored>]]\n"
    "       VelkCons --help | -h | /?\n"
    "       VelkCons --check\n"
    "       VelkCons --diff <host>\n"
    "       VelkCons --version\n"
    "\n"
    "Loads the label scale <host> (a host name or a dotted IPv4 address) from the files of the\n"
    "working directory: PluReport, PrintLabel, PLUData and Ingredient, each as VelkCons.ini\n"
    "switches it on.\n"
    "--check reads VelkCons.ini and every file the sections would use and names each problem\n"
    "with its file and line, a misspelled section, key or switch too; no scale is reached\n"
    "(exit 0 clean, 1 problems, 2 usage).\n"
    "--diff shows what a run would change in the scale <host>, record by record, and sends\n"
    "nothing (exit 0 nothing would change, 1 something would, 2 trouble).\n"
    "\n"
    "Environment (the scale link's settings with their ranges and defaults):\n";

// After the scale link's settings, from their table.
constexpr std::string_view kUsageTail =
    "  VELKCONS_SUMMARY=FILE  a JSON summary of the run into FILE\n"
    "  VELKCONS_EXIT=strict   exit statuses 4 to 7 (below) instead of 0\n"
    "\n"
    "Exit status: 0 done (also after a stop or with a scale that cannot be reached),\n"
    "1 command-line error, 2 unexpected error or console output that cannot be written,\n"
    "3 ended in the failed-call question. With VELKCONS_EXIT=strict: 4 the scale cannot be\n"
    "reached, 5 a section failed, 6 a failed section stopped the run, 7 nothing to do (no\n"
    "VelkCons.ini, or every section off).\n"
    "\n";

InfoRequest InfoRequestOf(const std::vector<std::string>& args) {
  // args[0] is the program's name: a bare call has size 1 and gives kNone, just as a host name
  // does, so the caller must tell the two apart.
  if (args.size() < 2) return InfoRequest::kNone;
  const std::string& first = args[1];
  // Whole, case-sensitive matches: "--Help" falls through to kNone, and so does "scale --check",
  // where the option comes second.
  if (first == "--help" || first == "-h" || first == "/?") return InfoRequest::kHelp;
  if (first == "--version") return InfoRequest::kVersion;
  if (first == "--check") return InfoRequest::kCheck;
  if (first == "--diff") return InfoRequest::kDiff;
  return InfoRequest::kNone;
}

void WriteUsage(std::ostream& out) {
  out << kUsageHead << LinkSettingsUsage() << kUsageTail << kVelkDocs;
}

void WriteVersion(std::ostream& out) { out << "VelkCons " << kVelkVersion << "\n"; }

}  // namespace velk
