#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/e2e/process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

// A command-line error points to --help; a mistyped option is one, not a host to look up.
TEST(CommandLineTest, CommandLineErrorsPointToTheHelp) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "VelkCons.exe: usage: VelkCons <host>; see VelkCons --help.\n"},
      {{"-x"}, "VelkCons.exe: \"-x\" is no option of VelkCons; see VelkCons --help.\n"},
  };
  for (const auto& [args, line] : cases) {
    ProcessResult result = RunProcess(VelkConsCommand(args), {}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n");
    EXPECT_EQ(result.err, "Command line error.\n" + line);
  }
}

// The help names the documents where this build's package puts them.
TEST(CommandLineTest, HelpNamesTheDocumentsOfItsPackage) {
  ProcessResult result = RunProcess(VelkConsCommand({"--help"}), {}, "");
  EXPECT_EQ(result.status, 0);
  const std::string docs =
      VelkConsRunsUnderWine() ? "README.md and docs\\ (summary.md, protocol.md) beside VelkCons.exe"
                              : "installed in\n/usr/share/doc/velkcons.\n";
  EXPECT_NE(result.out.find(docs), std::string::npos) << result.out;
}

// Output to a full device: the programs say so and fail instead of passing for a success. The
// full device is POSIX's: this runs this build's programs, whatever VelkConsCommand names.
TEST(CommandLineTest, OutputThatCannotBeWrittenFails) {
  ProcessResult loader = RunProcess(
      {"/bin/sh", "-c", std::string("exec ") + VELKCONS_BINARY + " --version >/dev/full"}, {}, "");
  EXPECT_EQ(loader.status, 2);
  EXPECT_EQ(loader.err,
            "VelkCons.exe: standard output could not be written; its lines are lost.\n");

  TempDir dir;
  dir.Write("empty.json", "{}");
  ASSERT_EQ(
      RunProcess({VELKSCALE_BINARY, "load", "--db", "sim.db", "empty.json"}, {}, dir.path()).status,
      0);
  ProcessResult dump = RunProcess(
      {"/bin/sh", "-c", std::string("exec ") + VELKSCALE_BINARY + " dump --db sim.db >/dev/full"},
      {}, dir.path());
  EXPECT_EQ(dump.status, 1);
  EXPECT_EQ(dump.err, "velkscale: the dump could not be written to standard output\n");
}

}  // namespace
}  // namespace velk
