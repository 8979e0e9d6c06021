/*
 * Checks the wording of failed calls, when the reporter asks and what each answer does to the run
 * flag, and how the terminal prompts behave with and without someone to answer. The reporter is
 * driven with recorded prompts and a preset answer, the terminal prompts with string streams,
 * whose read position shows whether input was touched.
 */
#include "loader/frame/failed_call_reporter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "loader/frame/terminal_prompts.h"
#include "testing/loader/section_harness.h"

namespace velk {
namespace {

TEST(FailedCallTextTest, KnownAndUnknownStatuses) {
  EXPECT_EQ(FailedCallText(kEFail, "this->get_PLUName((BSTR*)&Value)", "VelkSM_TLB", 12),
            "'this->get_PLUName((BSTR*)&Value)': Unspecified error @ VelkSM_TLB/12");
  EXPECT_EQ(FailedCallText(kEInvalidArg, "x", "VELKSM_TLB", 3),
            "'x': The parameter is incorrect. @ VELKSM_TLB/3");
  // This status has no message text, so the report takes the numeric form.
  EXPECT_EQ(FailedCallText(-5, "this->get_Weighed((TOLEBOOL*)&Value)", "VelkSM_TLB", 40),
            "(this->get_Weighed((TOLEBOOL*)&Value)) Error: FFFFFFFB (-5) @ VelkSM_TLB/40");
}

TEST(FailedCallReporterTest, AsksOnlyForNegativeStatuses) {
  RecordingPrompts prompts;
  RunFlags flags;
  FailedCallReporter reporter(prompts, "VelkSM_TLB", flags);
  reporter.Check(0, "a", 1);
  reporter.Check(5, "a", 1);
  EXPECT_TRUE(prompts.questions.empty());

  prompts.answer = Answer::kNo;
  reporter.Check(kEFail, "this->get_LabelFormat1((long*)&Value)", 7);
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(prompts.questions[0],
            "HRCHECK: |'this->get_LabelFormat1((long*)&Value)': Unspecified error @ "
            "VelkSM_TLB/7\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug");

  prompts.answer = Answer::kCancel;  // no debugger attached: goes on as No
  reporter.Check(kEFail, "a", 1);
  EXPECT_FALSE(flags.operator_ended);
  prompts.answer = Answer::kYes;
  reporter.Check(kEFail, "a", 1);
  EXPECT_TRUE(flags.operator_ended);
  // The program is ending: nobody is asked again.
  reporter.Check(kEFail, "b", 2);
  // The three questions are those answered No, Cancel and Yes; the last Check added none.
  EXPECT_EQ(prompts.questions.size(), 3u);
}

TEST(TerminalPromptsTest, WithoutTerminalBoxesDoNotWaitAndTheQuestionTakesYes) {
  // The waiting "n" would mean No if it were read, so the Yes below cannot come from the input.
  std::istringstream in("n\n");
  std::ostringstream err;
  TerminalPrompts prompts(in, err, /*interactive=*/false);
  prompts.ShowMessage("Ошибка!");
  EXPECT_NE(err.str().find("Ошибка!\n"), std::string::npos);
  EXPECT_EQ(prompts.Ask("HRCHECK: ", "q"), Answer::kYes);
  EXPECT_EQ(in.tellg(), 0);  // nothing was read
}

TEST(TerminalPromptsTest, OnATerminalReadsTheAnswer) {
  // The first question passes over the empty line and "x" and takes "n"; the box uses up the next
  // empty line, which leaves "c" for the second question and nothing for the third.
  std::istringstream in("\nx\nn\n\nc\n");
  std::ostringstream err;
  TerminalPrompts prompts(in, err, /*interactive=*/true);
  EXPECT_EQ(prompts.Ask("HRCHECK: ", "q"), Answer::kNo);
  prompts.ShowMessage("box");  // consumes the empty line
  EXPECT_EQ(prompts.Ask("HRCHECK: ", "q"), Answer::kCancel);
  EXPECT_EQ(prompts.Ask("HRCHECK: ", "q"), Answer::kYes);  // end of input
}

TEST(TerminalPromptsTest, AfterTheTerminateRequestNothingWaits) {
  std::istringstream in("n\n\n");
  std::ostringstream err;
  // Interactive on purpose: only the terminate request can then explain why the input stays unread
  // and the answer is Yes.
  TerminalPrompts prompts(in, err, /*interactive=*/true);
  prompts.RequestTerminate();
  prompts.ShowMessage("box");
  EXPECT_EQ(prompts.Ask("HRCHECK: ", "q"), Answer::kYes);
  EXPECT_EQ(in.tellg(), 0);
}

}  // namespace
}  // namespace velk
