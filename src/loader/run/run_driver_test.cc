/*
 * Drives RunDriver end to end against a fake scale, real files in a temporary folder and captured
 * output streams, and checks exit status, printed lines, link lifetime and the JSON summary. Most
 * tests set fixture members such as the sections, exit mode or connect status, call the fixture's
 * Run, then inspect what the run left behind. Streams, fake scale and event list persist between
 * calls within one test, so a test that runs twice must clear them or expect accumulated values.
 * Tests that need a different environment build a DriverEnvironment by hand and call RunDriver
 * directly.
 */
#include "loader/run/run_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "loader/frame/checked_getters.h"
#include "loader/frame/section_frame.h"
#include "platform/paths.h"
#include "scalelink/link_settings.h"
#include "scalelink/result_codes.h"
#include "testing/loader/section_harness.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

using namespace std::chrono_literals;

// Run prints this before it checks the command line, so runs refused for their arguments start
// with it too; only the information requests answer without it.
constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";

// Holds everything a run touches, so that a test changes one member and leaves the rest at values
// that make a run succeed. By default the four standard sections run against an empty
// configuration, a summary is written, and the exit mode is the default one.
class RunDriverTest : public ::testing::Test {
 protected:
  // Every section off, as without the file, but without the line that names its absence.
  RunDriverTest() { dir_.Write("VelkCons.ini", ""); }

  // Builds a new environment from the current members on each call, so changes made between two
  // calls take effect in the second. The initializers go by position and must follow the member
  // order of DriverEnvironment.
  int Run(std::vector<std::string> args) {
    DriverEnvironment env{
        out_,
        err_,
        prompts_,
        Disk(),
        dir_.path(),
        [this](ITVelkSM** link, std::string* which) {
          // Counted and logged before the failure test, so a refused creation still shows up as an
          // attempt.
          ++creations_;
          events_.push_back("create");
          // Any negative status selects the failure, as with an HRESULT; the message is fixed and
          // does not depend on which code was set. Neither the link nor its name is filled in on
          // this path.
          if (creation_status_ < 0) {
            return Status::Error("the scale-link component X cannot be loaded: why");
          }
          *link = &scale_;
          *which = "fake";
          return Status();
        },
        [this](const std::string& host, std::string* dotted) {
          looked_up_ = host;
          // These two names are the ones that fail to resolve; any other host becomes 192.168.0.5.
          if (host == "nowhere" || host == "check") {
            return Status::Error("cannot resolve \"" + host + "\": no such host");
          }
          *dotted = "192.168.0.5";
          return Status();
        },
        [](int) {},
        false,
        sections_,
        summary_path_,
        exit_mode_};
    // Replaces the environment's default clock only when a test supplies its own.
    if (clock_ != nullptr) env.system = clock_;
    env.enter_apartment = [this] { events_.push_back("enter"); };
    // Records the release count at the moment the runtime is left, which shows whether the link
    // was released before that point or not at all.
    env.leave_apartment = [this] {
      events_.push_back("leave after " + std::to_string(scale_.releases) + " releases");
    };
    return RunDriver(args, env);
  }

  // The summary the last run wrote.
  nlohmann::json Summary() const {
    // Parsing with exceptions off turns text that is not JSON into a discarded value instead of
    // throwing at the parse.
    return nlohmann::json::parse(ReadFileBytes(summary_path_), nullptr, false);
  }

  // A section that prints its name, and fails when asked to.
  // `ran`: the section was switched on.
  Section Named(std::string name, int32_t error_flag = 0, bool stop = false, bool ran = false) {
    // Captures by copy, because the section runs after this call has returned. Both flags are
    // assigned every time, so a later section made here overwrites what an earlier one set.
    return [=](SectionContext& c) {
      c.out << name << "\n";
      c.result.ran = ran;
      c.flags.error_flag = error_flag;
      c.flags.stop_on_error = stop;
    };
  }

  // Must stay declared before summary_path_, whose initializer asks this folder for a path;
  // members are initialized in declaration order.
  TempDir dir_;
  FakeScale scale_;
  RecordingPrompts prompts_;
  std::ostringstream out_;
  std::ostringstream err_;
  int creations_ = 0;
  // Set to a failure code to make the creation callback refuse; it has no effect on a link that is
  // already created.
  HRESULT creation_status_ = kSOk;
  // The creation and the component runtime's entry and exit, in order.
  std::vector<std::string> events_;
  std::string looked_up_;
  std::vector<Section> sections_ = StandardSections();
  std::string summary_path_ = dir_.File("summary.json");
  std::string exit_mode_;
  Env* clock_ = nullptr;  // none: the system's
};

// One and five arguments fall outside the accepted two to four. The mistyped option followed by a
// host has three, so it passes the count and is caught by the test for a leading dash.
TEST_F(RunDriverTest, CommandLineErrors) {
  const std::string usage = "VelkCons.exe: usage: VelkCons <host>; see VelkCons --help.\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"VelkCons"}, usage},
      {{"VelkCons", "a", "b", "c", "d"}, usage},
      // No host name begins with "-": a mistyped option is not taken for a scale.
      {{"VelkCons", "-x"}, "VelkCons.exe: \"-x\" is no option of VelkCons; see VelkCons --help.\n"},
      {{"VelkCons", "--chek", "scale"},
       "VelkCons.exe: \"--chek\" is no option of VelkCons; see VelkCons --help.\n"},
  };
  for (const auto& [args, line] : cases) {
    // Both streams are emptied for each case because the comparisons below are for the exact text.
    out_.str("");
    err_.str("");
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(out_.str(), kBanner);
    EXPECT_EQ(err_.str(), "Command line error.\n" + line);
  }
  EXPECT_EQ(creations_, 0);
  EXPECT_FALSE(scale_.connected);
}

// These requests are answered before a run begins, hence no banner, no link and no summary.
TEST_F(RunDriverTest, HelpAndVersionAnswerWithoutARun) {
  for (const char* help : {"--help", "-h", "/?"}) {
    out_.str("");
    EXPECT_EQ(Run({"VelkCons", help}), 0) << help;
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(out_.str().rfind("Usage: VelkCons <host> [<ignored> [<ignored>]]\n", 0), 0u);
    EXPECT_NE(out_.str().find("VELKCONS_SUMMARY=FILE"), std::string::npos);
    EXPECT_NE(out_.str().find(LinkSettingsUsage()), std::string::npos);
  }
  out_.str("");
  EXPECT_EQ(Run({"VelkCons", "--version"}), 0);
  EXPECT_EQ(out_.str(), "VelkCons 1.1.0\n");
  // The stream is not cleared in this test, so this covers the help calls as well as the version
  // call.
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(creations_, 0);
  EXPECT_FALSE(FileExists(Disk(), summary_path_));
}

// Covers two, three and four arguments, the whole accepted range; only the first after the program
// name is used as the host.
TEST_F(RunDriverTest, AllSectionsOffWithExtraArgumentsIgnored) {
  for (auto args : {std::vector<std::string>{"VelkCons", "scale"},
                    std::vector<std::string>{"VelkCons", "scale", "x"},
                    std::vector<std::string>{"VelkCons", "scale", "x", "y"}}) {
    out_.str("");
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(out_.str(), std::string(kBanner) +
                              "PluReport section has started...\n"
                              "PrintLabel section has started...\n"
                              "PLUData section has started...\n"
                              "Ingredient section has started...\n"
                              "VelkCons.exe - end\n");
  }
  // Sections that are switched off get no summary line on standard error, and the fixture's empty
  // VelkCons.ini keeps the missing-configuration message away.
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(looked_up_, "scale");
  EXPECT_EQ(scale_.ip_address, u"192.168.0.5");
  EXPECT_FALSE(scale_.connected);
  // One release for each of the three runs.
  EXPECT_EQ(scale_.releases, 3);
}

// Removes the configuration that the fixture's constructor wrote. Its absence is reported but is
// no error: the sections still announce themselves and the status stays 0.
TEST_F(RunDriverTest, FolderWithoutVelkConsIniIsNamed) {
  std::filesystem::remove(dir_.File("VelkCons.ini"));
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(err_.str(),
            "VelkCons.exe: no VelkCons.ini in " + dir_.path() + "; every section is off.\n");
  EXPECT_NE(out_.str().find("Ingredient section has started...\nVelkCons.exe - end\n"),
            std::string::npos);
}

TEST_F(RunDriverTest, ConnectionFailureShowsTheBoxAndRunsNoSection) {
  scale_.connect_status = kEFail;
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(
      prompts_.messages,
      std::vector<std::string>{"Ошибка! Невозможно подключиться к весам! Завершение приложения!"});
  // The connection-failure path shows the box and returns without closing or releasing the link.
  EXPECT_EQ(scale_.releases, 0);
}

// The runtime is entered right after the banner by an object whose scope is the whole run, so each
// way out must log exactly one leave. The release count in that entry separates the ends that
// close the link from those that keep it.
TEST_F(RunDriverTest, TheComponentRuntimeIsEnteredBeforeTheCreationAndLeftOnEveryEnd) {
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(events_, (std::vector<std::string>{"enter", "create", "leave after 1 releases"}));
  EXPECT_EQ(Summary()["link"], "fake");

  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  // Shared by the two ends that create a link and then return without closing it: a failed
  // connection and the operator's end.
  const std::vector<std::string> unreleased = {"enter", "create", "leave after 0 releases"};
  const Case cases[] = {
      {"command-line error", [] {}, {"VelkCons"}, {"enter", "leave after 0 releases"}},
      {"summary over a file of the run",
       [this] { summary_path_ = dir_.File("VelkCons.ini"); },
       {"VelkCons", "scale"},
       {"enter", "leave after 0 releases"}},
      // The link that cannot connect is not released.
      {"connection failure",
       [this] { scale_.connect_status = kEFail; },
       {"VelkCons", "scale"},
       unreleased},
      {"operator ends the program",
       [this] { sections_ = {[](SectionContext& c) { c.flags.operator_ended = true; }}; },
       {"VelkCons", "scale"},
       unreleased},
      {"unexpected error",
       [this] { sections_ = {[](SectionContext&) { throw std::runtime_error("boom"); }}; },
       {"VelkCons", "scale"},
       {"enter", "create", "leave after 1 releases"}},
  };
  // One case points the summary at VelkCons.ini, so the usual path is kept here and restored
  // before each case.
  const std::string summary_path = summary_path_;
  for (const Case& one : cases) {
    // Everything an earlier case may have changed is reset before arrange runs, so the order of
    // the cases does not matter.
    events_.clear();
    scale_.releases = 0;
    scale_.connect_status = kSOk;
    sections_ = StandardSections();
    summary_path_ = summary_path;
    one.arrange();
    Run(one.args);
    EXPECT_EQ(events_, one.events) << one.name;
  }
}

// A link that was never created ends like a scale that does not answer: the message box and status
// 0. Standard error carries the reason given by the creation callback.
TEST_F(RunDriverTest, ALinkThatCannotBeCreatedIsNamedAndTakesTheConnectionFailurePath) {
  creation_status_ = kVelkEComponent;
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(),
            "VelkCons.exe: cannot create the scale link: the scale-link component X cannot be "
            "loaded: why\n");
  EXPECT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(events_, (std::vector<std::string>{"enter", "create", "leave after 0 releases"}));
  // Null because the creation failed before it could name the link.
  EXPECT_EQ(Summary()["link"], nullptr);
  EXPECT_EQ(Summary()["connected"], false);
}

TEST_F(RunDriverTest, HostThatDoesNotResolveTakesTheConnectionFailurePath) {
  EXPECT_EQ(Run({"VelkCons", "nowhere"}), 0);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "VelkCons.exe: cannot resolve \"nowhere\": no such host\n");
  EXPECT_EQ(prompts_.messages.size(), 1u);
  // The scale is never given an address when the name does not resolve.
  EXPECT_TRUE(scale_.ip_address.empty());

  // An option typed without its dashes is a host to the command line; the failure says so.
  err_.str("");
  EXPECT_EQ(Run({"VelkCons", "check"}), 0);
  EXPECT_EQ(err_.str(),
            "VelkCons.exe: cannot resolve \"check\": no such host\n"
            "VelkCons.exe: \"check\" was taken as the scale's host name; perhaps VelkCons "
            "--check was meant\n");
}

// The second section sets both the error flag and the stop flag, so the loop breaks before
// "three". The last line then says error instead of end, and the link is still closed and
// released.
TEST_F(RunDriverTest, StopPolicyEndsTheRunAfterTheFailedSection) {
  sections_ = {Named("one"), Named("two", 1, true), Named("three"), Named("four")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nVelkCons.exe - error\n");
  EXPECT_FALSE(scale_.connected);
  EXPECT_EQ(scale_.releases, 1);
}

// Without the stop flag a failure ends nothing, and the driver resets the error flag to 0 after
// each section, so the failures of "one" and "two" do not reach the end of the run.
TEST_F(RunDriverTest, FailureWithoutStopGoesOnAndFourthSectionDecides) {
  sections_ = {Named("one", 1), Named("two", -1), Named("three"), Named("four")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nthree\nfour\nVelkCons.exe - end\n");

  out_.str("");
  // A stop in the last section skips nothing, yet it still replaces the end line with the error
  // line.
  sections_ = {Named("one"), Named("two"), Named("three"), Named("four", 1, true)};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nthree\nfour\nVelkCons.exe - error\n");
}

// The first section asks to stop but reports no error; the driver needs both conditions, so the
// run goes through to its end line.
TEST_F(RunDriverTest, StopPolicyOfAnEarlierSectionDoesNotStopASwitchedOffOne) {
  // The second section keeps StopOnError from the first but clears ErrorFlag.
  sections_ = {Named("one", 0, true), Named("two"), Named("three"), Named("four")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_NE(out_.str().find("VelkCons.exe - end\n"), std::string::npos);
}

TEST_F(RunDriverTest, OperatorYesEndsTheProgramWithoutClosingTheLink) {
  // A getter on a record the scale did not deliver fails; the operator answers Yes.
  sections_ = {[](SectionContext& c) {
    int32_t result = 0;
    c.link.ReadPLU(99, kOleFalse, &result);
    FailedCallReporter reporter(c.prompts, "VelkSM_TLB", c.flags);
    CheckedGetters getters(c.link, reporter);
    getters.PLUName();
    if (reporter.ended()) return;
    c.out << "not reached\n";
  }};
  prompts_.answer = Answer::kYes;
  EXPECT_EQ(Run({"VelkCons", "scale"}), 3);
  // The banner alone shows that the section returned at the ended check instead of going on to its
  // own output.
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "Abnormal program termination\n");
  ASSERT_EQ(prompts_.questions.size(), 1u);
  // The driver returns 3 before it reaches the closing of the link, so the connection and the
  // unreleased link are the expected state here.
  EXPECT_TRUE(scale_.connected);
  EXPECT_EQ(scale_.releases, 0);
}

// The environment is built by hand because the fixture's Run always passes the temporary folder.
// The resolve and sleep callbacks are left empty; calling either would throw
// std::bad_function_call, so the run must end before it needs them.
TEST_F(RunDriverTest, WithoutAWorkingDirectoryNothingIsTouched) {
  DriverEnvironment env{out_,
                        err_,
                        prompts_,
                        Disk(),
                        "",
                        [this](ITVelkSM** link, std::string*) {
                          *link = &scale_;
                          return Status();
                        },
                        {},
                        {},
                        false,
                        sections_};
  EXPECT_EQ(RunDriver({"VelkCons", "scale"}, env), 2);
  EXPECT_EQ(err_.str(), "VelkCons.exe: the working directory cannot be determined.\n");
  EXPECT_FALSE(scale_.connected);
}

// The driver catches the exception, records the section as cut short, closes the link and returns
// 2; "two" never prints.
TEST_F(RunDriverTest, AnErrorThatEscapesASectionEndsTheRunWithStatus2) {
  sections_ = {[](SectionContext&) { throw std::runtime_error("boom"); }, Named("two")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 2);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "VelkCons.exe: the run stopped on an unexpected error: boom\n");
  EXPECT_FALSE(scale_.connected);
  EXPECT_EQ(scale_.releases, 1);
  EXPECT_EQ(Summary()["exit_status"], 2);
  // The section never set its error flag; it counts as failed because it was cut short.
  EXPECT_EQ(Summary()["sections"][0]["failed"], true);
}

// Totals of `plu` whose every value says more PLUs follow.
void SeedTotals(FakeScale& scale, int32_t plu) {
  TotalsRecord& record = scale.totals[plu];
  record.plu = plu;
  for (auto& row : record.status) row.fill(1);
}

// A clock that stands still but for each reading of the monotonic one, which moves on 1.25 s.
class SteppingClock : public EnvWrapper {
 public:
  SteppingClock() : EnvWrapper(&Env::Default()) {}
  // The counter is used before it is raised, so the first reading is 0 s, the second 1.25 s and
  // the third 2.5 s.
  SteadyTime Now() override { return SteadyTime() + 1250ms * readings_++; }
  // A fixed moment, 2026-03-01 02:00:00 UTC, which the summary test expects as text.
  WallTime WallNow() override { return WallTime(std::chrono::seconds(1772330400)); }
  int readings() const { return readings_; }

 private:
  int readings_ = 0;
};

TEST_F(RunDriverTest, SummaryTimesAndDatesTheRunWithItsClock) {
  SteppingClock clock;
  clock_ = &clock;
  ASSERT_EQ(Run({"VelkCons", "scale"}), 0);
  nlohmann::json summary = Summary();
  EXPECT_EQ(summary["started_at"], "2026-03-01T02:00:00Z");
  // From the reading as the run begins to the one as it ends, its last; the summaries of the run
  // under way read it in between.
  EXPECT_GT(clock.readings(), 2);
  // The first reading is zero, so five readings would give 5.0 seconds. Multiples of 1.25 this
  // small are exact in binary floating point, which makes the plain equality valid.
  EXPECT_EQ(summary["seconds"], 1.25 * (clock.readings() - 1));
}

// Runs three of the four standard sections on real input, with one good, one malformed and one
// refused PLU line, so that each count in the summary has a different cause.
TEST_F(RunDriverTest, SummaryOfACompleteRun) {
  dir_.Write("VelkCons.ini",
             "[Reports]\r\nDoIt=Yes\r\n[PLU_Data]\r\nDoIt=Yes\r\nIngredients=Yes\r\n");
  dir_.Write("plufile.txt", "7;Bread;1.20;0;-1;\r\n8;Cheese;9.90;x;5;\r\n9;Milk;0.99;0;-1;\r\n");
  // PLU 7 is in the scale only because the PLUData section wrote it earlier in this same run; PLU
  // 99 is nowhere, so its line is skipped.
  dir_.Write("Ingred.txt", "7;0;Flour;\r\n99;0;Salt;\r\n");
  SeedTotals(scale_, 3);
  SeedTotals(scale_, 5);
  scale_.fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    if (op == "WritePLU" && number == 9) return -1;
    return std::nullopt;
  };
  // The status is 0 although PLUData fails, since the default exit mode does not report failed
  // sections.
  ASSERT_EQ(Run({"VelkCons", "scale", "extra"}), 0);

  nlohmann::json summary = Summary();
  EXPECT_EQ(summary["host"], "scale");
  EXPECT_EQ(summary["address"], "192.168.0.5");
  EXPECT_EQ(summary["connected"], true);
  EXPECT_EQ(summary["exit_status"], 0);
  EXPECT_EQ(summary["stopped"], false);
  EXPECT_TRUE(summary["seconds"].is_number());
  // The form 2026-03-01T02:00:00Z has 20 characters; the moment itself varies here, as this run
  // uses the system clock.
  EXPECT_EQ(summary["started_at"].get<std::string>().size(), 20u);
  const nlohmann::json& sections = summary["sections"];
  ASSERT_EQ(sections.size(), 4u);

  EXPECT_EQ(sections[0]["name"], "PluReport");
  EXPECT_EQ(sections[0]["ran"], true);
  EXPECT_EQ(sections[0]["failed"], false);
  EXPECT_EQ(sections[0]["plus_downloaded"], 2);
  EXPECT_EQ(sections[0]["command_38_sent"], true);

  // A section that is switched off still has its entry in the summary, with ran set to false.
  EXPECT_EQ(sections[1]["name"], "PrintLabel");
  EXPECT_EQ(sections[1]["ran"], false);
  EXPECT_EQ(sections[1]["direction"], nullptr);

  EXPECT_EQ(sections[2]["name"], "PLUData");
  EXPECT_EQ(sections[2]["failed"], true);
  EXPECT_EQ(sections[2]["error_flag"], -1);
  EXPECT_EQ(sections[2]["lines"], 3);
  EXPECT_EQ(sections[2]["written"], 1);
  EXPECT_EQ(sections[2]["failed_records"], nlohmann::json::parse(R"([{"line": 3, "plu": 9}])"));
  ASSERT_EQ(sections[2]["skipped"].size(), 1u);
  EXPECT_EQ(sections[2]["skipped"][0]["line"], 2);
  EXPECT_EQ(sections[2]["skipped"][0]["reason"],
            "field 4 (weighed flag) is not a 32-bit integer: \"x\"");

  EXPECT_EQ(sections[3]["name"], "Ingredient");
  EXPECT_EQ(sections[3]["failed"], false);
  // PLUData ended with -1, so a 0 here also shows that the flag was reset between the sections.
  EXPECT_EQ(sections[3]["error_flag"], 0);
  EXPECT_EQ(sections[3]["lines"], 2);
  EXPECT_EQ(sections[3]["written"], 1);
  EXPECT_EQ(sections[3]["skipped"][0]["reason"], "PLU 99 is not in the scale");
  EXPECT_EQ(sections[3]["verify"], false);

  // The same figures on standard error, one line per section that ran.
  EXPECT_NE(err_.str().find("PluReport: 2 PLUs downloaded, command 38 sent\n"), std::string::npos);
  EXPECT_NE(err_.str().find("PLUData: 3 lines read, 1 record written, 1 failed (line 3), 1 "
                            "skipped (line 2); the section failed\n"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("Ingredient: 2 lines read, 1 record written, 0 failed, 1 skipped "
                            "(line 2)\n"),
            std::string::npos);
  // The line on standard error is written only for a section that ran, unlike the entry in the
  // summary.
  EXPECT_EQ(err_.str().find("PrintLabel:"), std::string::npos);
}

// The failed section's result is taken into the summary before the stop test, so "two" is listed
// and "three" is not.
TEST_F(RunDriverTest, SummaryOfAStoppedRunListsTheSectionsThatRan) {
  sections_ = {Named("one"), Named("two", 1, true), Named("three")};
  ASSERT_EQ(Run({"VelkCons", "scale"}), 0);
  nlohmann::json summary = Summary();
  EXPECT_EQ(summary["stopped"], true);
  EXPECT_EQ(summary["exit_status"], 0);
  ASSERT_EQ(summary["sections"].size(), 2u);
  EXPECT_EQ(summary["sections"][1]["failed"], true);
  EXPECT_EQ(summary["sections"][1]["error_flag"], 1);
}

TEST_F(RunDriverTest, SummaryOfAScaleThatCannotBeReached) {
  scale_.connect_status = kEFail;
  ASSERT_EQ(Run({"VelkCons", "scale"}), 0);
  nlohmann::json summary = Summary();
  EXPECT_EQ(summary["connected"], false);
  // The name was resolved before the connection failed, so the address is known even though no
  // link was made.
  EXPECT_EQ(summary["address"], "192.168.0.5");
  EXPECT_EQ(summary["sections"], nlohmann::json::array());

  ASSERT_EQ(Run({"VelkCons", "nowhere"}), 0);
  EXPECT_EQ(Summary()["host"], "nowhere");
  // Each run replaces the summary of the one before, so the address from the first run must not
  // remain.
  EXPECT_EQ(Summary()["address"], nullptr);

  ASSERT_EQ(Run({"VelkCons"}), 1);
  EXPECT_EQ(Summary()["exit_status"], 1);
  // The command line is refused before the host is stored, yet the summary is still written at the
  // end.
  EXPECT_EQ(Summary()["host"], "");
}

TEST_F(RunDriverTest, SummaryAfterTheOperatorEndedTheProgram) {
  dir_.Write("VelkCons.ini", "[PLU_Data]\r\nIngredients=Yes\r\n");
  dir_.Write("Ingred.txt", "7;0;Flour;\r\n");
  // The read answers success but delivers no record: the first getter asks the operator.
  scale_.fault = [](std::string_view op, int32_t) -> std::optional<int32_t> {
    // Zero is the success result, returned here without a record being delivered, so the failure
    // appears only when a field is fetched.
    if (op == "ReadPLU") return 0;
    return std::nullopt;
  };
  prompts_.answer = Answer::kYes;
  ASSERT_EQ(Run({"VelkCons", "scale"}), 3);
  nlohmann::json summary = Summary();
  EXPECT_EQ(summary["exit_status"], 3);
  EXPECT_EQ(summary["connected"], true);
  // The three sections that are switched off finish normally, and the one the operator cut short
  // is added before the driver returns.
  ASSERT_EQ(summary["sections"].size(), 4u);
  EXPECT_EQ(summary["sections"][3]["name"], "Ingredient");
  EXPECT_EQ(summary["sections"][3]["failed"], true);
  EXPECT_EQ(summary["sections"][3]["lines"], 1);
}

TEST_F(RunDriverTest, StandardOutputThatCannotBeWrittenEndsWithStatus2) {
  // With the bad bit set, every later write to this stream is dropped. The bit is never cleared,
  // so it applies to all three calls in this test.
  out_.setstate(std::ios::badbit);
  EXPECT_EQ(Run({"VelkCons", "scale"}), 2);
  EXPECT_EQ(err_.str(),
            "VelkCons.exe: standard output could not be written; its lines are lost.\n");
  // The run went through and closed the link first.
  EXPECT_EQ(scale_.releases, 1);
  EXPECT_FALSE(scale_.connected);
  // Output is checked before the summary is completed, so the file agrees with the status
  // returned.
  EXPECT_EQ(Summary()["exit_status"], 2);

  // A status that already says failure stays.
  EXPECT_EQ(Run({"VelkCons"}), 1);
  EXPECT_EQ(Run({"VelkCons", "--version"}), 2);
}

// While the run goes on, the file holds a summary of this run, never the previous one.
TEST_F(RunDriverTest, TheSummaryOfTheRunUnderWayIsInPlaceBeforeTheScaleIsReached) {
  // Plants the summary of an earlier successful run; anyone reading the file during the new run
  // must not find it.
  WriteFileBytes(summary_path_, R"({"connected": true, "exit_status": 0, "sections": []})");
  std::vector<nlohmann::json> seen;
  sections_ = {[&](SectionContext&) { seen.push_back(Summary()); }};
  auto creates = [&](ITVelkSM** link, std::string*) {
    // The running summary is written before the connection is attempted, so it is already in place
    // when the link is created.
    seen.push_back(Summary());
    *link = &scale_;
    return Status();
  };
  DriverEnvironment env{out_,
                        err_,
                        prompts_,
                        Disk(),
                        dir_.path(),
                        creates,
                        [](const std::string&, std::string* dotted) {
                          *dotted = "192.168.0.5";
                          return Status();
                        },
                        [](int) {},
                        false,
                        sections_,
                        summary_path_};
  EXPECT_EQ(RunDriver({"VelkCons", "scale"}, env), 0);
  ASSERT_EQ(seen.size(), 2u) << "as the link is made, and in the section";
  for (const nlohmann::json& summary : seen) {
    EXPECT_EQ(summary["state"], "running");
    // Null while the run goes on, so that a reader cannot take an unfinished run for one that
    // ended with 0.
    EXPECT_TRUE(summary["exit_status"].is_null());
    EXPECT_EQ(summary["host"], "scale");
  }
  EXPECT_EQ(Summary()["state"], "ended");
  EXPECT_EQ(Summary()["exit_status"], 0);
}

TEST_F(RunDriverTest, SummaryThatCannotBeWrittenEndsWithStatus2) {
  // The folder "missing" does not exist, so no summary can be written at this path.
  summary_path_ = dir_.File("missing/summary.json");
  EXPECT_EQ(Run({"VelkCons", "scale"}), 2);
  EXPECT_NE(
      err_.str().find("VelkCons.exe: the run summary was not written: " + summary_path_ + ": "),
      std::string::npos)
      << err_.str();
  // A summary that cannot be written does not hold the run back: the sections go through, and only
  // the final 0 becomes 2.
  EXPECT_NE(out_.str().find("VelkCons.exe - end\n"), std::string::npos);
}

// Scripts rely on the default statuses; VELKCONS_EXIT=strict tells apart the ends they join.
TEST_F(RunDriverTest, StrictExitModeTellsTheEndsApart) {
  struct Case {
    std::string name;
    std::vector<Section> sections;
    std::vector<std::string> args;
    int strict;
  };
  // Failure is tested before the question whether anything ran, so the failed case gives 5 and not
  // 7 although neither of its sections reports having run. The complete case needs one section
  // marked as run to earn its 0.
  const Case cases[] = {
      {"complete", {Named("one"), Named("two", 0, false, true)}, {"VelkCons", "scale"}, 0},
      {"nothing to do", {Named("one"), Named("two")}, {"VelkCons", "scale"}, kExitNothingToDo},
      {"unreachable", {Named("one")}, {"VelkCons", "nowhere"}, kExitUnreachable},
      {"a section failed",
       {Named("one", -1), Named("two")},
       {"VelkCons", "scale"},
       kExitSectionFailed},
      {"stopped", {Named("one", 1, true), Named("two")}, {"VelkCons", "scale"}, kExitStopped},
      {"command line", {Named("one")}, {"VelkCons"}, 1},
      {"unexpected error",
       {[](SectionContext&) { throw std::runtime_error("boom"); }},
       {"VelkCons", "scale"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sections_ = c.sections;
    exit_mode_ = "";
    const int default_status = Run(c.args);
    // The statuses 4 to 7 exist only in strict mode and are 0 by default; 0, 1 and 2 are the same
    // in both modes.
    EXPECT_EQ(default_status, c.strict == kExitUnreachable || c.strict > 4 ? 0 : c.strict);
    exit_mode_ = "strict";
    EXPECT_EQ(Run(c.args), c.strict);
    // The strict status is worked out before the summary is completed, so file and return value
    // agree.
    EXPECT_EQ(Summary()["exit_status"], c.strict);
  }

  // A mode it does not know is refused before the scale is touched.
  for (const char* mode : {"Strict", "yes", "1"}) {
    // The comparison is exact, so "Strict" with a capital letter is refused like any other word.
    exit_mode_ = mode;
    err_.str("");
    // The cases above have created links, so the count starts again here.
    creations_ = 0;
    EXPECT_EQ(Run({"VelkCons", "scale"}), 1);
    EXPECT_EQ(err_.str(), "VelkCons.exe: VELKCONS_EXIT is \"" + std::string(mode) +
                              "\"; it takes only \"strict\", or is unset.\n");
    EXPECT_EQ(creations_, 0);
  }
}

}  // namespace
}  // namespace velk
