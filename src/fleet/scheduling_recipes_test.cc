// The scheduling recipes of examples/scheduling as far as this machine can try them: the systemd
// units pass systemd-analyze verify, the Task Scheduler task is well-formed XML, and the command
// line of each, moved from its install paths into a scratch folder, runs the nightly fleet
// against a simulated scale and leaves the JSON result and its dated copy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

const std::string kRecipes = std::string(VELK_SOURCE_DIR) + "/examples/scheduling/";

// The program of that name in PATH; empty when there is none.
std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && IsProgramFile(candidate)) return candidate;
  }
  return "";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Words at blanks, as systemd and the C runtime of Windows split a command line without quotes.
std::vector<std::string> Words(const std::string& line) {
  EXPECT_EQ(line.find_first_of("\"'%$"), std::string::npos)
      << "no quotes or specifiers, so that splitting at blanks is exact: " << line;
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A store of one scale served by a simulator, in `dir`: the fleet file, the scale's folder with
// a PLU upload, and the results folder.
class NightlyStore {
 public:
  explicit NightlyStore(const TempDir& dir) {
    std::string error;
    error = SimulatorProcess::Start({}, &sim_).Message();
    EXPECT_NE(sim_, nullptr) << error;
    fs::create_directories(dir.File("kassa1"));
    fs::create_directories(dir.File("results"));
    dir.Write("fleet.txt", "kassa1;127.0.0.1;" + (sim_ ? sim_->port_text() : "1") + ";;\r\n");
    dir.Write("plufile.txt", "1;Bread;1.20;0;3;\r\n2;Milk;0.90;0;5;\r\n");
    dir.Write("kassa1/VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\plufile.txt\r\n");
  }

  bool up() const { return sim_ != nullptr; }

 private:
  std::unique_ptr<SimulatorProcess> sim_;
};

// The names in `folder` that match `pattern`.
int Matching(const std::string& folder, const std::string& pattern) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    count += std::regex_match(entry.path().filename().string(), std::regex(pattern));
  }
  return count;
}

void ExpectANightLeft(const TempDir& dir) {
  EXPECT_TRUE(fs::exists(dir.File("results/fleet.json")));
  EXPECT_NE(ReadFileBytes(dir.File("results/status.html")).find("<b>kassa1</b>"),
            std::string::npos);
  EXPECT_EQ(Matching(dir.File("results"), R"(fleet-[-0-9]{10}T[0-9]{6}Z(_02)?\.json)"), 1);
  EXPECT_EQ(Matching(dir.File("kassa1"), R"(velkcons-[-0-9]{10}T[0-9]{6}Z(_02)?\.err)"), 1);
}

TEST(SchedulingRecipes, SystemdUnitsVerifyAndRunTheNightlyCommand) {
  const std::string analyze = FindTool("systemd-analyze");
  if (analyze.empty()) {
    GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd): the units are "
                    "not verified";
  }
  TempDir dir;
  NightlyStore store(dir);
  ASSERT_TRUE(store.up());
  // systemd-analyze wants the program and the folders to exist: the install paths become this
  // build's velkfleet and the scratch folder.
  auto moved = [&](const std::string& text) {
    return Replaced(Replaced(text, "/usr/bin/velkfleet", VELKFLEET_BINARY), "/srv/velkfleet",
                    dir.path());
  };
  const std::string service = moved(ReadFileBytes(kRecipes + "velkfleet-nightly.service"));
  dir.Write("velkfleet-nightly.service", service);
  dir.Write("velkfleet-nightly.timer", ReadFileBytes(kRecipes + "velkfleet-nightly.timer"));
  ProcessResult verify =
      RunProcess({analyze, "verify", "--man=no", dir.File("velkfleet-nightly.service"),
                  dir.File("velkfleet-nightly.timer")},
                 {}, dir.path());
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out + verify.err, "") << "no warning either";

  std::smatch exec;
  ASSERT_TRUE(std::regex_search(service, exec, std::regex("\nExecStart=([^\n]*)\n")));
  std::smatch folder;
  ASSERT_TRUE(std::regex_search(service, folder, std::regex("\nWorkingDirectory=([^\n]*)\n")));
  const std::vector<std::string> command = Words(exec[1]);
  ASSERT_EQ(command.front(), VELKFLEET_BINARY);
  EXPECT_NE(std::find(command.begin(), command.end(), "--json"), command.end());
  ProcessResult run = RunProcess(command, {}, folder[1], 60000);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  ExpectANightLeft(dir);
}

// Under Wine (the Windows build's tests) this runs velkfleet.exe with the task's arguments.
TEST(FleetEndToEnd, TheTaskSchedulerTaskRunsTheNightlyCommandLine) {
  const std::string xmllint = FindTool("xmllint");
  if (xmllint.empty()) {
    GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils): the task is not "
                    "checked";
  }
  const std::string task = kRecipes + "velkfleet-nightly.xml";
  auto value = [&](const std::string& xpath) {
    ProcessResult result = RunProcess({xmllint, "--xpath", "string(" + xpath + ")", task}, {}, "");
    EXPECT_EQ(result.status, 0) << xpath << ": " << result.err;
    // Some versions end the value with a line end of their own.
    if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result.out;
  };
  ProcessResult parsed = RunProcess({xmllint, "--noout", task}, {}, "");
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(value("namespace-uri(/*)"), "http://schemas.microsoft.com/windows/2004/02/mit/task");
  EXPECT_EQ(value("local-name(/*)"), "Task");
  auto field = [&](const std::string& path) {
    std::string xpath;
    std::istringstream steps(path);
    for (std::string step; std::getline(steps, step, '/');) {
      xpath += "/*[local-name()='" + step + "']";
    }
    return value(xpath);
  };
  EXPECT_EQ(field("Task/Triggers/CalendarTrigger/ScheduleByDay/DaysInterval"), "1");
  EXPECT_TRUE(
      std::regex_match(field("Task/Triggers/CalendarTrigger/StartBoundary"),
                       std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")));
  EXPECT_EQ(field("Task/Settings/MultipleInstancesPolicy"), "IgnoreNew");
  EXPECT_EQ(field("Task/Actions/Exec/Command"), R"(C:\Program Files\VelkCons\velkfleet.exe)");
  const std::string arguments = field("Task/Actions/Exec/Arguments");
  const std::string folder = field("Task/Actions/Exec/WorkingDirectory");
  ASSERT_EQ(folder, R"(D:\VelkFleet)");

  TempDir dir;
  NightlyStore store(dir);
  ASSERT_TRUE(store.up());
  // The task's folder becomes the scratch folder as velkfleet sees it: with backslashes on
  // Wine's drive Z: for velkfleet.exe, with '/' for this build's.
  const std::string scratch = PathSeenByVelkfleet(dir.path());
  std::vector<std::string> args;
  for (const std::string& word : Words(arguments)) {
    const std::string arg = Replaced(word, folder, scratch);
    args.push_back(scratch == dir.path() ? Replaced(arg, "\\", "/") : arg);
  }
  EXPECT_NE(std::find(args.begin(), args.end(), "--json"), args.end());
  ProcessResult run = RunProcess(VelkfleetCommand(args), {}, dir.path(), 60000);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  ExpectANightLeft(dir);
}

}  // namespace
}  // namespace velk::fleet
