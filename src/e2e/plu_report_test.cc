// The totals download of the real VelkCons binary from the simulator, and command 38 after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/paths.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

// The tests load three PLUs with totals into a simulator database, let VelkCons download them as
// plureport.txt, and then look at the report, its archive copies and the scale's memory. The
// central rule is that the scale is told to clear its totals, by command 38, only after a complete
// download. The fixture's calls have an order: Serve starts the simulator, Download runs the
// program against it, and Memory stops the simulator to dump the database, so another download
// needs another Serve.
constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";
// What the run prints after the report section when no other section is switched on. Finding it
// after a failed report proves that the run still went on to its end.
constexpr char kOtherSections[] =
    "PrintLabel section has started...\nPLUData section has started...\n"
    "Ingredient section has started...\nVelkCons.exe - end\n";

// Three PLUs with totals, texts in UTF-8 as the simulator keeps them.
constexpr char kTotals[] = R"({"totals": [
  {"plu": 1, "ean": "2500001", "mg": "Хлебобулочные",
   "values": [["12", "0", "546.00", "0", "0"], ["0", "0", "0", "0", "0"],
              ["0", "0", "0", "0", "0"], ["0", "0", "0", "0", "0"], ["0", "0", "0", "0", "1"]],
   "date": "21.12.2026"},
  {"plu": 3, "ean": "2500003", "mg": "Сыры; твёрдые",
   "values": [["4", "1.250", "861.25", "0", "0"], ["1", "0.300", "206.70", "0", "0"],
              ["0", "0", "0", "0", "0"], ["0", "0", "0", "0", "0"], ["0", "0", "0", "0", "0"]],
   "date": "21.12.2026 18:05"},
  {"plu": 5, "ean": "", "mg": "Молочные",
   "values": [["2", "", "319.80", "", ""], ["", "", "", "", ""], ["", "", "", "", ""],
              ["", "", "", "", ""], ["", "", "", "", "итог"]],
   "date": ""}
]})";

class PluReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("totals.json", kTotals);
    // The totals are loaded by a separate process that has finished before Serve opens the same
    // database.
    ProcessResult load = RunProcess(
        {VELKSCALE_BINARY, "load", "--db", dir_.File("sim.db"), dir_.File("totals.json")}, {}, "");
    ASSERT_EQ(load.status, 0) << load.err;
  }

  // May be called again within a test: the new simulator takes the place of the old one and works
  // on the same database, so what the scale held is kept. The arguments carry faults.
  void Serve(std::vector<std::string> args = {}) {
    std::string error;
    error = SimulatorProcess::Start({dir_.File("sim.db"), std::move(args)}, &simulator_).Message();
    ASSERT_NE(simulator_, nullptr) << error;
  }

  // Rewrites VelkCons.ini on each call and returns the result unchecked, because some tests expect
  // the section to fail.
  ProcessResult Download() {
    dir_.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Continue\r\n");
    return RunProcess(VelkConsCommand({"127.0.0.1"}), {{"VELKSM_PORT", simulator_->port_text()}},
                      dir_.path());
  }

  // The names in the archive folder, sorted.
  std::vector<std::string> Archive() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("archive"))) {
      names.push_back(PathText(entry.path().filename()));
    }
    // A directory is listed in no fixed order; the tests rely on the sorted one to pick copies by
    // index.
    std::sort(names.begin(), names.end());
    return names;
  }

  json Memory() {
    // The simulator must have stopped before the dump, so that the database holds its final state.
    simulator_->Stop();
    ProcessResult dump =
        RunProcess({VELKSCALE_BINARY, "dump", "--db", dir_.File("sim.db")}, {}, "");
    EXPECT_EQ(dump.status, 0) << dump.err;
    return json::parse(dump.out);
  }

  // Declared before the simulator and so destroyed after it: the folder with the database outlives
  // the process that uses it.
  TempDir dir_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

TEST_F(PluReportTest, DownloadsEveryPluThenTheScaleClearsItsTotals) {
  Serve();
  ProcessResult run = Download();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "PluReport: 3 PLUs downloaded, command 38 sent\n");
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "PluReport section has started...\nPluReport section is executing...\n"
                         "PluReport section end\n" +
                         kOtherSections);
  // One group of five zero values. Each line carries five such groups, 25 values: PLU 1 has one
  // group of sales, three of zeros and one ending in 1.
  const std::string zeros = "0;0;0;0;0;";
  // Values are copied as the scale gives them: the semicolon inside the name of PLU 3 is not
  // escaped, and the empty values of PLU 5 leave bare separators, 21 of them empty between 319.80
  // and the last value.
  EXPECT_EQ(dir_.Read("plureport.txt"),
            Utf8ToCp1251("1;2500001;Хлебобулочные;12;0;546.00;0;0;" + zeros + zeros + zeros +
                         "0;0;0;0;1;21.12.2026;\r\n"
                         "3;2500003;Сыры; твёрдые;4;1.250;861.25;0;0;1;0.300;206.70;0;0;" +
                         zeros + zeros + zeros + "21.12.2026 18:05;\r\n" +
                         "5;;Молочные;2;;319.80;;;;;;;;;;;;;;;;;;;;;;итог;;\r\n"));

  json memory = Memory();
  EXPECT_EQ(memory.at("totals"), json::array());
  EXPECT_EQ(memory.at("commands"), json::array({38}));
}

// A name of 250 bytes is a valid name: its replacement's temporary name must fit as well. (A
// name in VelkCons.ini counts 99 characters, so the report's name stays shorter.)
TEST_F(PluReportTest, ASummaryWithTheLongestNameIsWritten) {
  Serve();
  // File systems commonly allow 255 bytes in a name, so a temporary name made by adding more than
  // five bytes to this one would be refused.
  const std::string summary(250, 's');
  ProcessResult run = RunProcess(
      VelkConsCommand({"127.0.0.1"}),
      {{"VELKSM_PORT", simulator_->port_text()}, {"VELKCONS_SUMMARY", dir_.File(summary)}},
      dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // With exceptions off, a damaged file gives a discarded value, which the next check reports
  // along with the program's errors.
  const json written = json::parse(dir_.Read(summary), nullptr, false);
  ASSERT_TRUE(written.is_object()) << run.err;
  EXPECT_EQ(written.at("exit_status"), 0);
  for (const std::string& name : dir_.Entries()) {
    EXPECT_NE(name[0], '.') << "a temporary left behind: " << name;
  }
}

// The run goes on to the other sections, but the scale was never told to clear its totals.
TEST_F(PluReportTest, FailedDownloadLeavesTheTotalsInTheScale) {
  struct Case {
    std::string name;
    std::vector<std::string> simulator_args;
    bool device;
    std::string err;
  };
  std::string retries;
  // Ten failed reads give nine of these lines: the tenth ends the download with the fatal message
  // instead.
  for (int i = 0; i < 9; ++i) retries += "Reading scale error. Let us read again!\n";
  // In the second case the fault strikes the read that follows PLU 3, so PLUs 1 and 3 are counted
  // and PLU 5 is never reached.
  const Case cases[] = {
      {"a device as the report file",
       {},
       true,
       "Could not open file.\n" + dir_.File("plureport.txt") +
           ": not a regular file\n"
           "PluReport: 0 PLUs downloaded, command 38 not sent; the section failed\n"},
      {"scale stuck on read errors",
       {"--fault", "ReadNextPLUTotal:3=-2"},
       false,
       retries + "Read data from Scale error. Fatal2.\n" +
           "PluReport: the scale answered a read error 10 times in a row for the PLU after 3; "
           "the scale keeps its totals.\n" +
           "PluReport: 2 PLUs downloaded, command 38 not sent; the section failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Devices of /dev exist only on POSIX systems.
    if (c.device && VelkConsRunsUnderWine()) continue;
    // Clears away what the case before left, since symlink fails on an existing name. Only the
    // link is removed, not the device it points to.
    unlink(dir_.File("plureport.txt").c_str());
    if (c.device) {
      ASSERT_EQ(symlink("/dev/full", dir_.File("plureport.txt").c_str()), 0);
    }
    Serve(c.simulator_args);
    ProcessResult run = Download();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    // The line "PluReport section end" is absent here, unlike after a successful download.
    EXPECT_EQ(run.out, std::string(kBanner) +
                           "PluReport section has started...\nPluReport section is executing...\n" +
                           kOtherSections);
    // Also stops this case's simulator, and the three totals found here are what the next case
    // starts from.
    json memory = Memory();
    EXPECT_EQ(memory.at("totals").size(), 3u);
    EXPECT_EQ(memory.at("commands"), json::array());
  }
}

// A second run replaces the report, with an empty one when nothing was sold in between; the
// archive keeps both.
TEST_F(PluReportTest, EachReportIsKeptInTheArchive) {
  Serve();
  const std::string summary = dir_.File("summary.json");
  dir_.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\n");
  std::vector<std::string> reports;
  for (int run = 0; run < 2; ++run) {
    ProcessResult result = RunProcess(
        VelkConsCommand({"127.0.0.1"}),
        {{"VELKSM_PORT", simulator_->port_text()}, {"VELKCONS_SUMMARY", summary}}, dir_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // Read at once, because the next run replaces the file.
    reports.push_back(dir_.Read("plureport.txt"));
    const std::vector<std::string> names = Archive();
    ASSERT_EQ(names.size(), reports.size());
    const std::string copy = json::parse(dir_.Read("summary.json"))
                                 .at("sections")[0]
                                 .at("report_copy")
                                 .get<std::string>();
    // The newest copy must sort last, and the summary must name that very file.
    EXPECT_TRUE(copy.ends_with(names.back())) << copy;
  }
  // One line for each of the three PLUs. The first run cleared the scale, so the second finds
  // nothing and its report is empty.
  EXPECT_EQ(std::count(reports[0].begin(), reports[0].end(), '\n'), 3);
  EXPECT_EQ(reports[1], "");
  const std::vector<std::string> names = Archive();
  EXPECT_EQ(dir_.Read("archive/" + names[0]), reports[0]);
  EXPECT_EQ(dir_.Read("archive/" + names[1]), "");
  EXPECT_TRUE(names[0].starts_with("plureport-") && names[0].ends_with(".txt")) << names[0];
}

// A command 38 that the scale refuses leaves the copy marked as holding totals the scale kept;
// the rerun that clears them makes the one unmarked copy of those lines.
TEST_F(PluReportTest, ACopyWhoseTotalsWereNotClearedIsMarked) {
  // The fault is used up by the first command 38, so the same simulator accepts the second.
  Serve({"--fault", "RunCommand:38=-1*1"});
  ProcessResult refused = Download();
  EXPECT_NE(refused.err.find("Command 38 failed"), std::string::npos) << refused.err;
  const std::string report = dir_.Read("plureport.txt");
  std::vector<std::string> names = Archive();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("uncleared-plureport-") && names[0].ends_with("-127.0.0.1.txt"))
      << names[0];

  // The totals are still in the scale, so the rerun downloads the same three PLUs and its report
  // must equal the first byte for byte.
  ProcessResult cleared = Download();
  EXPECT_EQ(cleared.err, "PluReport: 3 PLUs downloaded, command 38 sent\n");
  EXPECT_EQ(dir_.Read("plureport.txt"), report);
  names = Archive();
  ASSERT_EQ(names.size(), 2u);
  // The unmarked copy is the later one but comes first, because "p" sorts before "u".
  EXPECT_TRUE(names[0].starts_with("plureport-")) << names[0];
  EXPECT_TRUE(names[1].starts_with("uncleared-plureport-")) << names[1];
  EXPECT_EQ(dir_.Read("archive/" + names[0]), report);
  EXPECT_EQ(dir_.Read("archive/" + names[1]), report);
  EXPECT_EQ(Memory().at("totals"), json::array());
}

}  // namespace
}  // namespace velk
