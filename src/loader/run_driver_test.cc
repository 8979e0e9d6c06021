/*
 * Drives RunDriver from end to end with a fake scale, recorded prompts and string streams, and
 * checks the exit status, the exact console text and the state in which the link is left. The
 * fixture's Run builds the environment, and Named makes small sections that set the flags the
 * driver looks at. How often the scale was released tells the endings apart: once for each run
 * that closes its link, not at all where the driver leaves early.
 */
#include "loader/run_driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "loader/checked_getters.h"
#include "loader/section_frame.h"
#include "testing/fake_scale.h"
#include "testing/test_support.h"

namespace velk {
namespace {

// The driver prints these lines before any check, so output equal to the banner alone shows that
// no section wrote anything.
constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";

class RunDriverTest : public ::testing::Test {
 protected:
  // Each call gets a new environment, but the scale, the prompts and the streams belong to the
  // fixture. Their contents and counts add up over several runs in one test unless the test clears
  // them.
  int Run(std::vector<std::string> args) {
    DriverEnvironment env{out_,
                          err_,
                          prompts_,
                          Disk(),
                          dir_.path(),
                          [this](ITVelkSM** link) {
                            ++creations_;
                            *link = &scale_;
                            return kSOk;
                          },
                          [this](const std::string& host, std::string* dotted, std::string* e) {
                            looked_up_ = host;
                            // The one host name that fails; any other resolves to the same fixed
                            // address, so no real lookup takes place.
                            if (host == "nowhere") {
                              *e = "cannot resolve \"nowhere\": no such host";
                              return false;
                            }
                            *dotted = "192.168.0.5";
                            return true;
                          },
                          [](int) {},
                          false,
                          sections_};
    return RunDriver(args, env);
  }

  // A section that prints its name, and fails when asked to.
  Section Named(std::string name, int32_t error_flag = 0, bool stop = false) {
    return [=](SectionContext& c) {
      c.out << name << "\n";
      c.flags.error_flag = error_flag;
      c.flags.stop_on_error = stop;
    };
  }

  TempDir dir_;
  FakeScale scale_;
  RecordingPrompts prompts_;
  std::ostringstream out_;
  std::ostringstream err_;
  int creations_ = 0;
  std::string looked_up_;
  // Tests that need other behaviour replace this list before they call Run.
  std::vector<Section> sections_ = StandardSections();
};

// One and five arguments lie just outside the accepted range of two to four, program name
// included. That creations_ stays 0 shows the count is checked before a link is made.
TEST_F(RunDriverTest, CommandLineErrors) {
  for (auto args : {std::vector<std::string>{"VelkCons"},
                    std::vector<std::string>{"VelkCons", "a", "b", "c", "d"}}) {
    out_.str("");
    err_.str("");
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(out_.str(), kBanner);
    EXPECT_EQ(err_.str(), "Command line error.\n");
  }
  EXPECT_EQ(creations_, 0);
  EXPECT_FALSE(scale_.connected);
}

// Two, three and four arguments must all give the same output. The temporary folder gets no
// VelkCons.ini here, so each switch falls back to "No" and a section prints just its start line.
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
  // err_ is not cleared in the loop, so this covers all three runs, as does the release count of 3
  // below.
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(looked_up_, "scale");
  EXPECT_EQ(scale_.ip_address, u"192.168.0.5");
  EXPECT_FALSE(scale_.connected);
  EXPECT_EQ(scale_.releases, 3);
}

// The box is the operator's only sign of the failure, as the status is still 0. This path does not
// go through CloseLink, hence no release.
TEST_F(RunDriverTest, ConnectionFailureShowsTheBoxAndRunsNoSection) {
  scale_.connect_status = kEFail;
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(
      prompts_.messages,
      std::vector<std::string>{"Ошибка! Невозможно подключиться к весам! Завершение приложения!"});
  EXPECT_EQ(scale_.releases, 0);
}

TEST_F(RunDriverTest, HostThatDoesNotResolveTakesTheConnectionFailurePath) {
  EXPECT_EQ(Run({"VelkCons", "nowhere"}), 0);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "VelkCons.exe: cannot resolve \"nowhere\": no such host\n");
  EXPECT_EQ(prompts_.messages.size(), 1u);
  // Still empty because the driver returns before it hands an address to the link.
  EXPECT_TRUE(scale_.ip_address.empty());
}

// Section two leaves error_flag 1 with stop_on_error set, so the loop breaks before "three". The
// link is still closed, and the error line takes the place of the end line.
TEST_F(RunDriverTest, StopPolicyEndsTheRunAfterTheFailedSection) {
  sections_ = {Named("one"), Named("two", 1, true), Named("three"), Named("four")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nVelkCons.exe - error\n");
  EXPECT_FALSE(scale_.connected);
  EXPECT_EQ(scale_.releases, 1);
}

// A negative flag is a failure like a positive one, and without a stop neither 1 nor -1 holds up
// the next section.
TEST_F(RunDriverTest, FailureWithoutStopGoesOnAndFourthSectionDecides) {
  sections_ = {Named("one", 1), Named("two", -1), Named("three"), Named("four")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nthree\nfour\nVelkCons.exe - end\n");

  out_.str("");
  // The check also follows the last section: nothing is left to skip, yet the run ends with the
  // error line.
  sections_ = {Named("one"), Named("two"), Named("three"), Named("four", 1, true)};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 0);
  EXPECT_EQ(out_.str(), std::string(kBanner) + "one\ntwo\nthree\nfour\nVelkCons.exe - error\n");
}

// The wish to stop is not enough by itself: section one sets stop_on_error with error_flag 0, the
// condition fails, and the run reaches its end line.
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
    FailedCallReporter reporter(c.prompts, "VelkSM_TLB");
    CheckedGetters(c.link, reporter).PLUName();
    c.out << "not reached\n";
  }};
  prompts_.answer = Answer::kYes;
  EXPECT_EQ(Run({"VelkCons", "scale"}), 3);
  // The banner alone shows that the exception left the section before its own output line.
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "Abnormal program termination\n");
  ASSERT_EQ(prompts_.questions.size(), 1u);
  EXPECT_TRUE(scale_.connected);
  // Unlike the status 2 ending, this one skips CloseLink, so the scale stays connected and
  // unreleased.
  EXPECT_EQ(scale_.releases, 0);
}

// Builds its own environment, because Run passes the temporary folder as the working directory.
// The resolver and the sleep function can stay empty, since the driver returns before it uses
// either.
TEST_F(RunDriverTest, WithoutAWorkingDirectoryNothingIsTouched) {
  DriverEnvironment env{out_,
                        err_,
                        prompts_,
                        Disk(),
                        "",
                        [this](ITVelkSM** link) {
                          *link = &scale_;
                          return kSOk;
                        },
                        {},
                        {},
                        false,
                        sections_};
  EXPECT_EQ(RunDriver({"VelkCons", "scale"}, env), 2);
  EXPECT_EQ(err_.str(), "VelkCons.exe: the working directory cannot be determined.\n");
  EXPECT_FALSE(scale_.connected);
}

// The exception leaves the loop, so "two" does not run, but the link is disconnected and released
// once.
TEST_F(RunDriverTest, AnErrorThatEscapesASectionEndsTheRunWithStatus2) {
  sections_ = {[](SectionContext&) { throw std::runtime_error("boom"); }, Named("two")};
  EXPECT_EQ(Run({"VelkCons", "scale"}), 2);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err_.str(), "VelkCons.exe: the run stopped on an unexpected error: boom\n");
  EXPECT_FALSE(scale_.connected);
  EXPECT_EQ(scale_.releases, 1);
}

}  // namespace
}  // namespace velk
