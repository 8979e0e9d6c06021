// velkfleet as a program, over a stand-in for VelkCons whose host name says how its run ends:
// the folders, the environment, the retries, the time limit, a stop, and the usage errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "testing/e2e/process.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

// The script is passed by a path built from the source directory, because each run starts in its
// scale's own folder and not where the test was started.
const std::string kStandIn =
    std::string(VELK_SOURCE_DIR) + "/src/fleet/testdata/stand_in_velkcons.sh";

// A fleet folder: the fleet file and one folder per scale, each named like its scale.
void MakeFleet(const TempDir& dir, const std::string& fleet) {
  // The text is written exactly as given, so a test chooses its own line ends; the fleets here use
  // both \r\n and \n.
  dir.Write("fleet.txt", fleet);
  // Matches only the first field of a line: group 1 takes the line start, group 2 the name up to
  // the first ';'. From "ok1;ok;6001;;" it yields "ok1" alone, since "ok" follows a ';' and not a
  // newline. A line that begins with '#' yields nothing, so the heading line makes no folder.
  const std::regex name("(^|\n)([^;#\n]+);");
  for (std::sregex_iterator it(fleet.begin(), fleet.end(), name), end; it != end; ++it) {
    // The folder field of these lines is empty, and such a scale runs in the folder named like it
    // beside the fleet file. A missing folder would make velkfleet refuse the whole file.
    fs::create_directory(dir.File((*it)[2].str()));
  }
}

// The table with each figure of seconds as "S" and the run's start as "STAMP", which no test
// can fix.
std::string Masked(const std::string& table) {
  // "$1" puts back what followed the figure, so "1.0\n" becomes "S\n" and "1.0 s\n" becomes "S
  // s\n". The padding before a figure stays as it was: the ten blanks expected before "S" fit a
  // figure of three characters such as 1.0, while 10.0 would leave nine and fail the comparison.
  return std::regex_replace(std::regex_replace(table, std::regex("[0-9]+\\.[0-9](\n| s\n)"), "S$1"),
                            std::regex("[-0-9]{10}T[0-9]{6}Z"), "STAMP");
}

// Puts the script in place of VelkCons and works in the scratch folder, so relative names in
// `args`, such as fleet.txt or result.json, are found or made there. Extra environment is not
// passed; a test that needs some calls RunProcess itself.
ProcessResult RunFleet(const TempDir& dir, std::vector<std::string> args) {
  std::vector<std::string> argv = {VELKFLEET_BINARY, "--velkcons", kStandIn};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, {}, dir.path(), 30000);
}

// One fleet holds every way a run can end, and the same run is then judged by its table, by the
// files in the folders and by the JSON result. The later runs reuse these folders.
TEST(Velkfleet, RunsEachScaleInItsFolderAndJudgesHowItEnded) {
  // The runs inherit this process's environment, so a port set in the developer's shell would show
  // up in ok2, which is expected to print "port unset".
  unsetenv("VELKSM_PORT");
  TempDir dir;
  // The host field picks the script's behaviour. ok1 and ok2 may share a host because one names
  // port 6001 and the other leaves the port empty; two lines with equal host and port would be
  // refused.
  MakeFleet(dir,
            "# name;host;port;folder;\r\n"
            "ok1;ok;6001;;\r\n"
            "ok2;ok;;;\r\n"
            "dead;dead;;;\r\n"
            "flaky;dead-once;;;\r\n"
            "hang;hang;;;\r\n"
            "crash;crash;;;\r\n"
            "stdin;stdin;;;\r\n"
            "exit3;exit3;;;\r\n");
  // One second is the limit that ends "hang". One retry with no pause lets "flaky" succeed on its
  // second attempt, while "dead" uses up both of its attempts.
  ProcessResult run = RunFleet(dir, {"-j", "3", "--timeout", "1", "--retries", "1", "--retry-pause",
                                     "0", "--json", "result.json", "fleet.txt"});
  // One scale that is not ok is enough for status 1, even though four of the eight are ok.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "") << "no progress line without a terminal";
  // Rows come in the order of the fleet file although three runs go at once and end in another
  // order. The counts add up: ok1, ok2, flaky and stdin are the 4 ok, crash and exit3 the 2
  // failed, then dead and hang, 8 in all. Below them comes one reason for each scale that is not
  // ok.
  EXPECT_EQ(Masked(run.out),
            "scale  host       result       PLUs  failed  ingred  totals  cmd38  seconds\n"
            "ok1    ok         ok              -       -       -       -  -          S\n"
            "ok2    ok         ok              -       -       -       -  -          S\n"
            "dead   dead       unreachable     -       -       -       -  -          S\n"
            "flaky  dead-once  ok              -       -       -       -  -          S\n"
            "hang   hang       timed out       -       -       -       -  -          S\n"
            "crash  crash      failed          -       -       -       -  -          S\n"
            "stdin  stdin      ok              -       -       -       -  -          S\n"
            "exit3  exit3      failed          -       -       -       -  -          S\n"
            "8 scales: 4 ok, 2 failed, 1 unreachable, 1 timed out; PLUs 0 written, 0 failed; "
            "0 ingredient lines; 0 totals lines; S s\n"
            "dead: could not connect: Connection refused\n"
            "hang: ran past the time limit\n"
            "crash: VelkCons ended by signal 11\n"
            "exit3: VelkCons exit status 3: to stderr\n"
            "output: " +
                dir.path() +
                "/<scale>/velkcons.{out,err,summary.json}; this run's also as "
                "velkcons-STAMP.out, velkcons-STAMP.err, velkcons.summary-STAMP.json\n");

  // The script prints its host, port and working directory, which shows that the port field
  // reached the run and that the run was started in its scale's folder.
  EXPECT_EQ(dir.Read("ok1/velkcons.out"), "host ok port 6001 in " + dir.File("ok1") + "\n");
  // An empty port field leaves the port variable out of the run's environment instead of setting
  // it to an empty text.
  EXPECT_EQ(dir.Read("ok2/velkcons.out"), "host ok port unset in " + dir.File("ok2") + "\n");
  EXPECT_EQ(dir.Read("ok2/velkcons.err"), "to stderr\n");
  // The run must find its standard input at its end; otherwise it could wait for, or swallow, what
  // was meant for velkfleet.
  EXPECT_EQ(dir.Read("stdin/velkcons.out").find("read"), std::string::npos) << "stdin is empty";
  for (const char* scale : {"ok1", "ok2", "dead", "flaky", "hang", "crash", "stdin", "exit3"}) {
    SCOPED_TRACE(scale);
    // The number in "started" is compared with the 3 of -j. The emptiness check has to come first
    // and stop the test, because std::stoi throws on an empty text.
    const std::string started = dir.Read(std::string(scale) + "/started");
    ASSERT_FALSE(started.empty());
    EXPECT_LE(std::stoi(started), 3) << "at most -j runs at once";
  }

  // The JSON rows follow the fleet file too, so the fixed indexes below are lines of the fleet: 0
  // is ok1 and 4 is hang.
  nlohmann::json json = nlohmann::json::parse(dir.Read("result.json"));
  std::vector<std::string> reasons;
  std::vector<int> attempts;
  for (const nlohmann::json& row : json["scales"]) {
    reasons.push_back(row["reason"]);
    attempts.push_back(row["attempts"]);
  }
  // A scale that is ok has an empty reason, including "flaky", whose first attempt failed.
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"", "", "could not connect: Connection refused", "",
                                      "ran past the time limit", "VelkCons ended by signal 11", "",
                                      "VelkCons exit status 3: to stderr"}));
  // Only a failure to connect is tried again: dead and flaky show 2 attempts, while hang, crash
  // and exit3 stay at 1 in spite of --retries 1.
  EXPECT_EQ(attempts, (std::vector<int>{1, 1, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(json["scales"][0]["summary"]["connected"], true);
  // Signal 15 is SIGTERM: the run past its limit was asked to end and did so, without needing
  // SIGKILL.
  EXPECT_EQ(json["scales"][4]["signal"], 15);
  EXPECT_EQ(json["totals"]["timed_out"], 1);
  // A time limit that ends one run is not a stop of the fleet.
  EXPECT_EQ(json["stopped"], false);

  // The blank after the comma must not become part of the name "ok1". Scales left out are neither
  // run nor listed, so the dead one no longer spoils the exit status.
  ProcessResult only = RunFleet(dir, {"--only", "ok2, ok1", "fleet.txt"});
  EXPECT_EQ(only.status, 0) << only.err;
  EXPECT_NE(only.out.find("2 scales: 2 ok;"), std::string::npos) << only.out;
  EXPECT_EQ(only.out.find("dead"), std::string::npos) << only.out;

  // A folder where the result goes: the runs were done, the result is not written. (A folder
  // that does not exist is refused before any run.)
  ProcessResult unwritten =
      RunFleet(dir, {"--only", "ok1", "--json", dir.File("ok2"), "fleet.txt"});
  // The scale itself was ok, yet a result that could not be written still makes the status 1 and
  // not 0.
  EXPECT_EQ(unwritten.status, 1);
  // rfind with position 0 tests for a prefix: the text after the last colon is the system's own
  // reason and is left open.
  EXPECT_EQ(unwritten.err.rfind(
                "velkfleet: the JSON result was not written: " + dir.File("ok2") + ": ", 0),
            0u)
      << unwritten.err;
}

// Each run works in its scale's folder: a component named by a relative path is found from
// velkfleet's working directory, never from a scale's folder.
TEST(Velkfleet, HandsEveryRunTheComponentFromItsOwnWorkingDirectory) {
  TempDir dir;
  // Two scales, so that a path joined to a scale's folder would differ between them and show up.
  MakeFleet(dir, "a;ok;6001;;\r\nb;ok;6002;;\r\n");
  struct Case {
    std::string named;
    std::string seen;
  };
  // Only a relative name that holds a slash is joined to the working directory, and its ".." is
  // kept as written, not folded away. An absolute path goes through unchanged, and so does a bare
  // file name, which names no folder to start from.
  const Case cases[] = {
      {"drivers/libdriver.so", dir.File("drivers/libdriver.so")},
      {"../x/libdriver.so", dir.File("../x/libdriver.so")},
      {"/opt/scale/libdriver.so", "/opt/scale/libdriver.so"},
      {"libdriver.so", "libdriver.so"},
  };
  for (const Case& c : cases) {
    // The command line is spelled out here because RunFleet has no way to pass VELKSM_COMPONENT.
    std::vector<std::string> argv = {VELKFLEET_BINARY, "--velkcons", kStandIn, "fleet.txt"};
    ProcessResult run = RunProcess(argv, {{"VELKSM_COMPONENT", c.named}}, dir.path(), 30000);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* scale : {"a", "b"}) {
      // The newlines on both sides make this a whole-line match, so a path that merely begins with
      // the expected text does not pass.
      EXPECT_NE(dir.Read(std::string(scale) + "/velkcons.out").find("\ncomponent " + c.seen + "\n"),
                std::string::npos)
          << c.named << " in " << scale << ": " << dir.Read(std::string(scale) + "/velkcons.out");
    }
  }
}

// velkfleet is started as a child and not through RunFleet, since the test has to act while it is
// still running.
TEST(Velkfleet, AStopEndsTheRunsUnderWayStartsNoMoreAndStillReports) {
  TempDir dir;
  // All five lines name the host "hang", so each needs a port of its own; equal ones would be
  // refused as one scale. No run here ends by itself soon, which keeps both places of -j 2 taken.
  MakeFleet(dir, "h1;hang;1;;\nh2;hang;2;;\nh3;hang;3;;\nh4;hang;4;;\nh5;hang;5;;\n");
  ChildSpec spec;
  spec.program = VELKFLEET_BINARY;
  spec.args = {"--velkcons", kStandIn, "-j", "2", "--json", "result.json", "fleet.txt"};
  spec.work_dir = dir.path();
  spec.out = ChildOutput::File(dir.File("fleet.out"));
  spec.err = ChildOutput::File(dir.File("fleet.err"));
  std::unique_ptr<ChildProcess> fleet;
  const std::string error = ChildProcess::Start(spec, &fleet).Message();
  // A start that failed leaves the pointer null, and everything below uses it.
  ASSERT_NE(fleet, nullptr) << error;
  // Waits for the second scale's file, not the first's: the stop should come once both places are
  // in use, with h3 to h5 still waiting.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.File("h2/started")); }));
  fleet->Terminate();
  std::optional<ChildExit> exit;
  // Poll gives an empty value until the child has ended; the assignment inside the condition keeps
  // the exit for the checks below.
  ASSERT_TRUE(WaitUntil([&] { return (exit = fleet->Poll()).has_value(); }));
  // velkfleet must catch the signal and leave by its own exit. Were it killed by it, there would
  // be neither a table nor a JSON result to read.
  EXPECT_FALSE(exit->signalled);
  EXPECT_EQ(exit->code, 1) << dir.Read("fleet.err");
  // Scales that never started count as stopped too: 2 under way and 3 waiting make the 5.
  EXPECT_NE(dir.Read("fleet.out").find("5 scales: 0 ok, 5 stopped;"), std::string::npos)
      << dir.Read("fleet.out");
  // The places freed by the two ended runs must not be given to the next scales.
  EXPECT_FALSE(fs::exists(dir.File("h3/started")));
  nlohmann::json json = nlohmann::json::parse(dir.Read("result.json"));
  EXPECT_EQ(json["stopped"], true);
  std::vector<std::string> reasons;
  for (const nlohmann::json& row : json["scales"]) reasons.push_back(row["reason"]);
  // The result is the same for all five, so it is the reason that tells a run cut short from one
  // that never began.
  EXPECT_EQ(reasons, (std::vector<std::string>{"ended by the stop", "ended by the stop",
                                               "not started", "not started", "not started"}));
}

// Each run's output goes only into regular files in its own folder: a FIFO there would hold
// velkfleet in its open past every time limit, and a link would have it empty a file
// elsewhere. Such a scale fails at once, without a run, and the others go on.
TEST(Velkfleet, WritesARunsOutputOnlyIntoRegularFilesOfItsFolder) {
  TempDir dir;
  // One port each: two lines that reach one scale are refused.
  MakeFleet(dir, "fifo_out;ok;1;;\nfifo_err;ok;2;;\nlinked;ok;3;;\nfine;ok;4;;\n");
  // Opening a FIFO for writing normally blocks until a reader comes, and none ever does here.
  // Standard output and standard error each get a case, as each is a file of its own.
  ASSERT_EQ(mkfifo(dir.File("fifo_out/velkcons.out").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo_err/velkcons.err").c_str(), 0600), 0);
  dir.Write("outside.txt", "kept");
  // A relative link target is resolved from the link's own folder, so this one reaches outside.txt
  // in the scratch folder. Opening the link for writing would empty that file.
  fs::create_symlink("../outside.txt", dir.File("linked/velkcons.out"));
  ProcessResult run = RunFleet(dir, {"--timeout", "2", "--json", "result.json", "fleet.txt"});
  // This must stop the test: a velkfleet that was cut off may have left no result.json to parse.
  ASSERT_FALSE(run.timed_out) << "velkfleet hung";
  EXPECT_EQ(run.status, 1) << run.err;
  // The content is still there, so the link was not followed for writing.
  EXPECT_EQ(dir.Read("outside.txt"), "kept");
  nlohmann::json json = nlohmann::json::parse(dir.Read("result.json"));
  // In the order of the fleet lines, so that files[i] belongs to the JSON row i; "fine", at index
  // 3, is checked on its own.
  const std::vector<std::string> files = {"fifo_out/velkcons.out", "fifo_err/velkcons.err",
                                          "linked/velkcons.out"};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const nlohmann::json& row = json["scales"][i];
    EXPECT_EQ(row["result"], "failed");
    EXPECT_EQ(row["reason"], "cannot write " + dir.File(files[i]) + ": not a regular file");
    EXPECT_EQ(row["seconds"], 0.0) << "a run that never started took no time";
    // The part before the slash is the scale's folder: "fifo_out/velkcons.out" gives "fifo_out".
    // Without a "started" file there, the script was never launched.
    EXPECT_FALSE(fs::exists(dir.File(files[i].substr(0, files[i].find('/')) + "/started")));
  }
  EXPECT_EQ(json["scales"][3]["result"], "ok");
}

// A start that fails does not hold up a stop: the run after it is stopped, and the one after
// that never starts.
TEST(Velkfleet, AStopAfterARefusedStartStartsNothingMore) {
  TempDir dir;
  // With -j 1 the order is fixed: the first scale fails at its output file, the second takes the
  // only place and hangs, and the third waits for it.
  MakeFleet(dir, "fifo;ok;1;;\nhang;hang;;;\nlater;ok;2;;\n");
  ASSERT_EQ(mkfifo(dir.File("fifo/velkcons.out").c_str(), 0600), 0);
  ChildSpec spec;
  spec.program = VELKFLEET_BINARY;
  // The limit of 20 seconds is longer than the 10 seconds the test waits for the end, so an end in
  // time can only come from the stop and not from the time limit.
  spec.args = {"--velkcons", kStandIn, "-j",          "1",        "--timeout",
               "20",         "--json", "result.json", "fleet.txt"};
  spec.work_dir = dir.path();
  spec.out = ChildOutput::Discard();
  std::unique_ptr<ChildProcess> fleet;
  const std::string error = ChildProcess::Start(spec, &fleet).Message();
  ASSERT_NE(fleet, nullptr) << error;
  // Once "hang" has started, the failed start of "fifo" is already behind it, which is the state
  // this test is about.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.File("hang/started")); }));
  fleet->Terminate();
  // The deadline is a point in time on the steady clock, not a duration, so a change of the
  // system's date cannot shorten or stretch it.
  ASSERT_TRUE(fleet->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(10)))
      << fleet->Errors();
  nlohmann::json json = nlohmann::json::parse(dir.Read("result.json"));
  std::vector<std::string> results;
  for (const nlohmann::json& row : json["scales"]) results.push_back(row["result"]);
  // The stop does not rewrite what was decided before it: the first scale stays "failed".
  EXPECT_EQ(results, (std::vector<std::string>{"failed", "stopped", "stopped"}));
  EXPECT_EQ(json["scales"][2]["reason"], "not started");
  EXPECT_FALSE(fs::exists(dir.File("later/started")));
}

TEST(Velkfleet, RefusesToStartOnAUsageOrFleetFileError) {
  TempDir dir;
  MakeFleet(dir, "a;ok;1;;\nb;ok;2;;\n");
  dir.Write("bad.txt", "a;ok;;;\nb;ok;x;;\nno fields\na;ok;;c;\n");
  // Written directly and not by MakeFleet, which would have made the folder "z" that has to be
  // missing here.
  dir.Write("nofolder.txt", "a;ok;;;\nz;ok;;;\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The expected texts are complete, so a second message or a stray line fails the case too.
  // Relative names are repeated in the message as the user gave them, while a folder that is
  // missing is shown with its full path.
  const std::vector<Case> cases = {
      {{"bad.txt"},
       "velkfleet: bad.txt line 2: the port \"x\" is not a number from 1 to 65535\n"
       "velkfleet: bad.txt line 3: expected name;host;port;folder; (4 fields, each followed by "
       "';'), found no ';'\n"
       "velkfleet: bad.txt line 4: the scale \"a\" is already on line 1\n"
       "velkfleet: nothing was run\n"},
      {{"nofolder.txt"},
       "velkfleet: nofolder.txt line 2: the folder " + dir.File("z") +
           " does not exist\n"
           "velkfleet: nothing was run\n"},
      {{"--only", "a,q,r", "fleet.txt"},
       "velkfleet: --only names scales the fleet file does not hold: q, r\n"},
      {{"missing.txt"},
       "velkfleet: missing.txt: cannot read it: No such file or directory\n"
       "velkfleet: nothing was run\n"},
      {{"--velkcons", dir.File("a"), "fleet.txt"},
       "velkfleet: cannot run " + dir.File("a") + " (--velkcons names VelkCons)\n"},
      {{}, "velkfleet: no fleet file given (see --help)\n"},
      {{"--json", "none/result.json", "fleet.txt"},
       "velkfleet: --json none/result.json: the folder " + dir.File("none") +
           " does not exist; nothing was run\n"},
      {{"--keep", "3w", "fleet.txt"},
       "velkfleet: --keep 3w: expected N copies or Nd days, up to 999999\n"},
      {{"--on-failure", "alert 'to", "fleet.txt"}, "velkfleet: --on-failure: a ' is not closed\n"},
      {{"--on-failure", "alert", "fleet.txt"},
       "velkfleet: --on-failure: cannot run alert (the first word names a program by its "
       "path)\n"},
  };
  for (const Case& c : cases) {
    // back() on an empty list is undefined, and the case without a fleet file has no arguments at
    // all.
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    std::vector<std::string> argv = {VELKFLEET_BINARY};
    // The script is put in front unless the case brings its own --velkcons, as the one that names
    // a folder instead of a program does.
    if (c.args.empty() || c.args[0] != "--velkcons")
      argv = {VELKFLEET_BINARY, "--velkcons", kStandIn};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunProcess(argv, {}, dir.path());
    // Status 2 stands apart from the 1 of a fleet that ran with failures: a calling script can
    // tell that no scale was touched.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // The folders are shared by all cases and never cleared, so a run in one case would also fail
    // every case after it.
    EXPECT_FALSE(fs::exists(dir.File("a/started"))) << "nothing ran";
  }
  // Zero runs at once would never get anything done, so it is refused like a text that is no
  // number.
  for (const char* bad : {"0", "x"}) {
    EXPECT_EQ(RunFleet(dir, {"-j", bad, "fleet.txt"}).status, 2);
  }
  // NaN passes every comparison of a range, and would end each run at once or not pause at all.
  for (const char* bad : {"-1", "0", "nan", "-nan", "inf", "x"}) {
    SCOPED_TRACE(bad);
    // There is no upper limit to match: far larger values are accepted, as the test of the clock's
    // range shows.
    ProcessResult timeout = RunFleet(dir, {"--timeout", bad, "fleet.txt"});
    EXPECT_EQ(timeout.status, 2);
    EXPECT_EQ(
        timeout.err.rfind(std::string("--timeout: ") + bad + " is not a number of seconds", 0), 0u)
        << timeout.err;
    // Zero is a valid pause, so that round tries 3601 instead, which is above the range. Wrapping
    // "0" in a std::string makes this a comparison of text; two char pointers would be compared by
    // address.
    EXPECT_EQ(RunFleet(dir, {"--retry-pause", bad == std::string("0") ? "3601" : bad, "fleet.txt"})
                  .status,
              2);
    EXPECT_FALSE(fs::exists(dir.File("a/started"))) << "nothing ran";
  }
  // Both --version and --help work without a fleet file, although the help itself calls it
  // required.
  ProcessResult version = RunProcess({VELKFLEET_BINARY, "--version"}, {}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "velkfleet 1.1.0\n");
  ProcessResult help = RunProcess({VELKFLEET_BINARY, "--help"}, {}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--retries"), std::string::npos);
  // The fleet file is required, and the help says so, with the exit statuses and the manual.
  for (const char* text : {"Usage: velkfleet [OPTIONS] FLEETFILE\n", "FLEETFILE TEXT REQUIRED",
                           "Exit status: 0 every scale ok,", "Manual page: velkfleet(1)."}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
}

// The working directory removed under velkfleet: the relative --json cannot be placed, and that
// is said before any scale runs, not a crash after all of them.
TEST(Velkfleet, AWorkingDirectoryThatIsGoneIsRefusedBeforeAnyRun) {
  TempDir dir;
  MakeFleet(dir, "a;ok;1;;\n");
  fs::create_directory(dir.File("gone"));
  // The shell enters the folder, removes it through its parent, and then exec turns that same
  // process into velkfleet, which so begins in a folder that no longer exists. The lone "sh" fills
  // $0, so that "$@" starts at the program. The fleet file is given by its full path, since no
  // relative name could be found from there.
  ProcessResult run = RunProcess(
      {"/bin/sh", "-c", "cd gone && rmdir ../gone && exec \"$@\"", "sh", VELKFLEET_BINARY,
       "--velkcons", kStandIn, "--json", "result.json", dir.File("fleet.txt")},
      {}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "velkfleet: the working directory cannot be determined: No such file or directory; "
            "nothing was run\n");
  EXPECT_FALSE(fs::exists(dir.File("a/started"))) << "nothing ran";
}

// A run's standard error with ESC, BEL, BS, DEL and CR in its last line: the table, on the terminal
// and on the failure command's input, shows them escaped.
TEST(Velkfleet, ControlBytesFromARunAreShownEscaped) {
  TempDir dir;
  MakeFleet(dir, "evil;controls;;;\r\n");
  // The script keeps its standard input in alert.in, to compare it with the table byte for byte.
  dir.Write("alert.sh", "#!/bin/sh\ncat > alert.in\n");
  // Without the execute permission velkfleet would refuse the command before any run.
  fs::permissions(dir.File("alert.sh"), fs::perms::owner_all);
  ProcessResult run = RunFleet(dir, {"--on-failure", dir.File("alert.sh"), "fleet.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("cannot open plu\\u001b[2J\\u0007\\u0008\\u007f\\u000dok.txt"),
            std::string::npos)
      << run.out;
  // The command gets the same escaped text as the terminal, not the raw bytes of the run.
  EXPECT_EQ(ReadFileBytes(dir.File("alert.in")), run.out);
  for (char c : run.out) {
    // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20; the
    // cast lets UTF-8 text pass and catches only true control bytes.
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "a control byte " << static_cast<int>(c) << " in the table";
  }
}

TEST(Velkfleet, KeepsEachRunUnderItsDateAndTellsTheFailureCommand) {
  TempDir dir;
  MakeFleet(dir, "ok1;ok;;;\r\ndead;dead;;;\r\n");
  fs::create_directory(dir.File("results"));
  // Two older runs, in the scale's folder and beside the JSON result. With the new run that makes
  // three, so --keep 2 has exactly one to remove, the one of 2020-01-01.
  for (const char* stamp : {"2020-01-01T013000Z", "2020-01-02T013000Z"}) {
    dir.Write("dead/velkcons-" + std::string(stamp) + ".err", "old");
    dir.Write("results/fleet-" + std::string(stamp) + ".json", "{}");
  }
  // No date in its name, so it is not a kept copy and has to survive the pruning.
  dir.Write("results/other.json", "{}");
  // The user's alert: it says what it got, and fails.
  dir.Write("alert.sh",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > alert.args\ncat > alert.in\n"
            "echo the alert said this >&2\nexit 4\n");
  fs::permissions(dir.File("alert.sh"), fs::perms::owner_all);
  // The single quotes keep the path whole even if the scratch folder's name holds a blank; the
  // double quotes join the two words. No shell is needed for this: velkfleet splits the text
  // itself.
  const std::string alert = "'" + dir.File("alert.sh") + "' \"two words\"";

  ProcessResult run = RunFleet(
      dir, {"--keep", "2", "--json", "results/fleet.json", "--on-failure", alert, "fleet.txt"});
  EXPECT_EQ(run.status, 1);
  std::smatch match;
  // The run's date cannot be known beforehand, so it is taken from the table's last line and used
  // to build the expected names.
  ASSERT_TRUE(
      std::regex_search(run.out, match, std::regex("velkcons-([-0-9]{10}T[0-9]{6}Z)\\.out")))
      << run.out;
  const std::string now = match[1];
  // The plain name always holds the latest run, and the dated copy has to equal it.
  EXPECT_EQ(dir.Read("dead/velkcons-" + now + ".err"), dir.Read("dead/velkcons.err"));
  EXPECT_EQ(dir.Read("ok1/velkcons-" + now + ".out"), dir.Read("ok1/velkcons.out"));
  EXPECT_EQ(dir.Read("ok1/velkcons.summary-" + now + ".json"),
            dir.Read("ok1/velkcons.summary.json"));
  auto listed = [&dir](const char* folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.File(folder))) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  // '-' sorts before '.', which is why the dated copies precede velkcons.err. The list is
  // complete, so a leftover temporary file would fail here as well.
  EXPECT_EQ(listed("dead"),
            (std::vector<std::string>{
                "started", "velkcons-2020-01-02T013000Z.err", "velkcons-" + now + ".err",
                "velkcons-" + now + ".out", "velkcons.err", "velkcons.out",
                "velkcons.summary-" + now + ".json", "velkcons.summary.json"}))
      << "the oldest run's copy went";
  EXPECT_EQ(listed("results"),
            (std::vector<std::string>{"fleet-2020-01-02T013000Z.json", "fleet-" + now + ".json",
                                      "fleet.json", "other.json"}));
  const std::string kept_json = dir.File("results/fleet-" + now + ".json");
  EXPECT_EQ(ReadFileBytes(kept_json), dir.Read("results/fleet.json"));
  nlohmann::json json = nlohmann::json::parse(dir.Read("results/fleet.json"));
  // The result points to the dated copy, not to velkcons.err: the next run overwrites the plain
  // file, and the link would then show another run's errors.
  EXPECT_EQ(json["scales"][1]["output"]["err"], dir.File("dead/velkcons-" + now + ".err"));

  // The user's own arguments come first, and the path of the kept JSON result is added as the last
  // one.
  EXPECT_EQ(dir.Read("alert.args"), "two words\n" + kept_json + "\n");
  EXPECT_EQ(dir.Read("alert.in"), run.out) << "the table on its standard input";
  // What the command writes to its standard error passes through, and its failure is reported
  // after that. The exit status stays the 1 of the fleet and does not become the command's 4.
  EXPECT_EQ(run.err, "the alert said this\nvelkfleet: --on-failure: " + dir.File("alert.sh") +
                         " exit status 4\n");

  // All ok: no command.
  fs::remove(dir.File("alert.args"));
  ProcessResult ok = RunFleet(dir, {"--only", "ok1", "--on-failure", alert, "fleet.txt"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_FALSE(fs::exists(dir.File("alert.args")));
}

TEST(Velkfleet, WritesTheStatusPageAfterEachRunAndFromTheKeptResultsAlone) {
  TempDir dir;
  MakeFleet(dir, "ok1;ok;;;\r\ndead;dead;;;\r\n");
  fs::create_directory(dir.File("results"));
  const std::vector<std::string> night = {"--json", "results/fleet.json", "--status-page",
                                          "status.html", "fleet.txt"};
  // Reduces a page to one text per scale, its name and the number of its list items: "dead 2" is
  // the scale dead with two nights. The tests then need not follow the page's layout.
  auto cells = [&dir](const std::string& page) {
    const std::string html = dir.Read(page);
    // "[^]" matches any character, newlines too, which '.' does not. The "*?" takes as little as
    // possible, so a match ends at the first </tr> and does not run on into the next scale's row.
    const std::regex row("<tr class=\"scale[^]*?<b>([^<]*)</b>[^]*?</tr>");
    std::vector<std::string> rows;
    for (std::sregex_iterator it(html.begin(), html.end(), row), end; it != end; ++it) {
      const std::string text = it->str();
      size_t nights = 0;
      // Each search begins one character past the last find; from the same place it would find the
      // same item for ever.
      for (size_t at = text.find("<li "); at != std::string::npos; at = text.find("<li ", at + 1)) {
        ++nights;
      }
      rows.push_back((*it)[1].str() + " " + std::to_string(nights));
    }
    return rows;
  };
  EXPECT_EQ(RunFleet(dir, night).status, 1);
  // The page does not keep the fleet file's order, where ok1 comes first.
  EXPECT_EQ(cells("status.html"), (std::vector<std::string>{"dead 1", "ok1 1"}));
  ProcessResult second = RunFleet(dir, night);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "");
  // The second night is read from the first run's kept JSON copy, so the page grows with each run.
  EXPECT_EQ(cells("status.html"), (std::vector<std::string>{"dead 2", "ok1 2"}));

  // Without a scale run, from the kept results; and this run alone when no JSON is kept.
  fs::remove(dir.File("ok1/started"));
  ProcessResult from = RunProcess({VELKFLEET_BINARY, "--status-from", "results/fleet.json",
                                   "--status-page", "again.html", "--status-nights", "1"},
                                  {}, dir.path());
  EXPECT_EQ(from.status, 0) << from.err;
  // Two results are kept, and --status-nights 1 leaves one night of them on the page.
  EXPECT_EQ(cells("again.html"), (std::vector<std::string>{"dead 1", "ok1 1"}));
  EXPECT_FALSE(fs::exists(dir.File("ok1/started")));
  EXPECT_EQ(RunFleet(dir, {"--only", "ok1", "--status-page", "alone.html", "fleet.txt"}).status, 0);
  // Without --json there are no kept results to read, so the two earlier nights do not appear.
  EXPECT_EQ(cells("alone.html"), (std::vector<std::string>{"ok1 1"}));
  fs::remove(dir.File("ok1/started"));

  // Status 2 is for options that do not go together or are out of range, and 1 for a page that
  // could not be made from valid ones.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } failures[] = {
      {{"--status-from", "none.json", "--status-page", "x.html"},
       1,
       "velkfleet: the status page was not written: no fleet result in none.json\n"},
      {{"--status-from", "results/fleet.json"},
       2,
       "velkfleet: --status-from needs --status-page FILE\n"},
      {{"--status-from", "results/fleet.json", "--status-page", "no/x.html"},
       1,
       "velkfleet: the status page was not written: no/x.html: "},
      {{"--status-nights", "0", "fleet.txt"}, 2, "--status-nights: Value 0 not in range"},
      {{"--status-from", "results/fleet.json", "--status-page", "x.html", "fleet.txt"},
       2,
       "velkfleet: --status-from runs no scale: no FLEETFILE\n"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.args.back());
    ProcessResult run = RunFleet(dir, failure.args);
    EXPECT_EQ(run.status, failure.status);
    // Compared as a prefix, since some messages end in the system's own reason or in the option
    // parser's further text.
    EXPECT_EQ(run.err.rfind(failure.err, 0), 0u) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir.File("ok1/started")));
}

// Two runs in one folder, or writing one file, replace each other's report after each has had its
// scale clear its totals; two runs that keep their copies in one folder prune each other's; two
// runs on one scale cut each other's download short. Names do not
// tell: each pair below is refused before anything runs, both lines named.
TEST(Velkfleet, RefusesTwoScalesThatShareAFolderAWrittenFileOrTheScale) {
  TempDir dir;
  // The order matters: create_directory makes one level only, so "real" has to exist before
  // "real/x".
  for (const char* folder : {"a", "b", "real", "real/x"}) fs::create_directory(dir.File(folder));
  // Three links give second names to folders: "link" is a itself, "via/x" is real/x through a
  // linked parent, and "alias/a" is a through the scratch folder's own link.
  fs::create_directory_symlink(dir.File("a"), dir.File("link"));
  fs::create_directory_symlink(dir.File("real"), dir.File("via"));
  fs::create_directory_symlink(dir.path(), dir.File("alias"));
  dir.Write("a/plureport.txt", "");
  // A link between files, so that two reports with different names in different folders end up in
  // one file.
  fs::create_symlink(dir.File("a/plureport.txt"), dir.File("b/mine.txt"));
  // The backslashes of the INI file count as folder separators, and the path starts from the
  // scale's folder: from a and from b, "..\shared.txt" is the same file beside both.
  const std::string report = "[Reports]\r\nDoIt=Yes\r\nReportFile=..\\shared.txt\r\n";
  const std::string label_read =
      "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Read\r\nLabelFile=..\\a\\plureport.txt\r\n";
  struct Case {
    std::string label;
    std::string fleet;
    std::string ini_a, ini_b;
    std::string velksm_port;
    std::string err;  // empty: the fleet runs
  };
  // A report without ReportFile goes to plureport.txt in the scale's folder, which two cases rely
  // on. Operation=Read fetches a label format into the file and so writes it, while
  // Operation=Write only reads the file. Hosts are compared by address and without regard to case,
  // and ports as numbers, so "OK" with 06001 meets "ok" with 6001. The messages keep each name as
  // the user wrote it.
  const std::vector<Case> cases = {
      {"a folder that is a link to another", "a;ok;1;;\nb;ok;2;link;\n", "", "", "",
       "line 2: the folder " + dir.File("link") + " is the folder of line 1 (" + dir.File("a") +
           ") under another name"},
      {"one folder through a linked parent", "a;ok;1;real/x;\nb;ok;2;via/x;\n", "", "", "",
       "line 2: the folder " + dir.File("via/x") + " is the folder of line 1 (" +
           dir.File("real/x") + ") under another name"},
      {"a relative and an absolute name", "a;ok;1;;\nb;ok;2;" + dir.File("alias/a") + ";\n", "", "",
       "",
       "line 2: the folder " + dir.File("alias/a") + " is the folder of line 1 (" + dir.File("a") +
           ") under another name"},
      {"one report reached through ..", "a;ok;1;;\nb;ok;2;;\n", report, report, "",
       "line 2: the report file " + dir.File("b/../shared.txt") +
           " is a file that line 1 writes too (its report file " + dir.File("a/../shared.txt") +
           ")"},
      {"a report that is a link to the other's", "a;ok;1;;\nb;ok;2;;\n",
       "[Reports]\r\nDoIt=Yes\r\n", "[Reports]\r\nDoIt=Yes\r\nReportFile=mine.txt\r\n", "",
       "line 2: the report file " + dir.File("b/mine.txt") +
           " is a file that line 1 writes too (its report file " + dir.File("a/plureport.txt") +
           ")"},
      {"a label read into the other's report", "a;ok;1;;\nb;ok;2;;\n", "[Reports]\r\nDoIt=Yes\r\n",
       label_read, "",
       "line 2: the label format file " + dir.File("b/../a/plureport.txt") +
           " is a file that line 1 writes too (its report file " + dir.File("a/plureport.txt") +
           ")"},
      {"a report over the other's standard output", "a;ok;1;;\nb;ok;2;;\n", "",
       "[Reports]\r\nDoIt=Yes\r\nReportFile=..\\a\\velkcons.out\r\n", "",
       "line 2: the report file " + dir.File("b/../a/velkcons.out") +
           " is a file that line 1 writes too (its standard output file " +
           dir.File("a/velkcons.out") + ")"},
      {"one archive folder for the copies of both reports", "a;ok;1;;\nb;ok;2;;\n",
       "[Reports]\r\nDoIt=Yes\r\nArchive=..\\archive\r\n",
       "[Reports]\r\nDoIt=Yes\r\nArchive=..\\archive\r\n", "",
       "line 2: the report archive folder " + dir.File("b/../archive") +
           " is a folder that line 1 writes into too (its report archive folder " +
           dir.File("a/../archive") + ")"},
      {"one scale under two host names", "a;localhost;6001;;\nb;127.0.0.1;6001;;\n", "", "", "",
       "line 2: the host 127.0.0.1 reaches the scale at 127.0.0.1:6001, as line 1 does (host "
       "localhost)"},
      {"an empty port that VELKSM_PORT makes the other's", "a;ok;;;\nb;OK;06001;;\n", "", "",
       "6001", "line 2: the host OK reaches the scale at OK:6001, as line 1 does (host ok)"},
      // The runs go, so these come last. A label format file that both only send is read, not
      // written.
      {"a label file both only send", "a;ok;1;;\nb;ok;2;;\n",
       "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Write\r\nLabelFile=..\\Label.lbl\r\n",
       "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Write\r\nLabelFile=..\\Label.lbl\r\n", "", ""},
      {"the default port and another", "a;ok;;;\nb;ok;6001;;\n", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.Write("fleet.txt", c.fleet);
    // Both files are written for each case, empty ones too, so no setting is left over from the
    // case before.
    dir.Write("a/VelkCons.ini", c.ini_a);
    dir.Write("b/VelkCons.ini", c.ini_b);
    // An empty VELKSM_PORT counts as no port: in the last case the line without a port takes the
    // default and does not clash with 6001.
    ProcessResult run = RunProcess({VELKFLEET_BINARY, "--velkcons", kStandIn, "fleet.txt"},
                                   {{"VELKSM_PORT", c.velksm_port}}, dir.path(), 30000);
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // The checks below are for fleets that were refused; this one ran and left its "started"
      // files.
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "velkfleet: fleet.txt " + c.err + "\nvelkfleet: nothing was run\n");
    EXPECT_EQ(run.out, "");
    for (const char* folder : {"a", "b", "real/x"}) {
      EXPECT_FALSE(fs::exists(dir.File(std::string(folder) + "/started"))) << "nothing ran";
    }
  }
}

TEST(Velkfleet, ATimeoutBeyondTheClocksRangeEndsNoRun) {
  TempDir dir;
  MakeFleet(dir, "a;ok;;;\r\n");
  // A clock that counts nanoseconds in 64 bits ends at about 9.2e18, some 9.2e9 seconds, so 1e10
  // is already past it and 1e300 fits no integer at all. A deadline that wrapped into the past
  // would end the run at once, so such a limit has to mean none.
  for (const char* seconds : {"1e10", "1e300"}) {
    SCOPED_TRACE(seconds);
    ProcessResult run = RunFleet(dir, {"--timeout", seconds, "fleet.txt"});
    EXPECT_EQ(run.status, 0) << run.out;
  }
}

}  // namespace
}  // namespace velk::fleet
