/*
 * Checks the rules that the four sections share for their switches: which values turn a section,
 * its stop policy or its verification on, and what a section that is off leaves alone. The tests
 * loop over one table of sections and a table of values. For most of them a FrameRun writes the
 * configuration and runs the section at once in its constructor, and the test then looks at the
 * output, flags, calls and results left behind. SCOPED_TRACE names the section and value in a
 * failure, since the loops share their assertions.
 */
#include "loader/frame/section_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/ingredient/ingredient_section.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/plu_report/plu_report_section.h"
#include "loader/print_label/print_label_section.h"
#include "testing/loader/section_harness.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

// `names` is a reference to the shared constant, not a copy, so a test can tell the sections apart
// by address.
struct FramedSection {
  const SectionNames& names;
  Section run;
};

const std::vector<FramedSection>& FramedSections() {
  static const std::vector<FramedSection> sections = {{kPluReportNames, PluReportSection},
                                                      {kPrintLabelNames, PrintLabelSection},
                                                      {kPluDataNames, PluDataSection},
                                                      {kIngredientNames, IngredientSection}};
  return sections;
}

// Runs `section` with VelkCons.ini holding `lines` in its configuration section, after an
// earlier section left ErrorFlag and StopOnError set. `label_file` goes into Label.lbl.
struct FrameRun {
  // The files must be in place before the section runs, and it runs before the constructor
  // returns: a test can only inspect the outcome.
  FrameRun(const FramedSection& section, const std::string& lines,
           const std::string& label_file = "") {
    dir.Write("VelkCons.ini",
              "[" + std::string(section.names.config_section) + "]\r\n" + lines + "\r\n");
    if (!label_file.empty()) dir.Write("Label.lbl", label_file);
    // Starting from values that differ from a fresh run's shows which flags a section resets and
    // which it keeps.
    harness.flags = {1, true};
    section.run(harness.context);
  }

  // The order of these members matters: `harness` is built from `fake` and `dir`, so both must be
  // declared before it, and they are destroyed after it.
  TempDir dir;
  RecordingFake fake;
  SectionHarness harness{fake.link(), dir};
};

// The run switch compares the value, as the configuration file's reader gives it, with "Yes":
// whole string, case-sensitive. Blanks around a value are not part of it; quotes keep them.
TEST(SectionFrame, OnlyExactlyYesRunsASection) {
  struct Case {
    std::string value;
    bool runs;
  };
  // The unquoted " Yes " loses its blanks and runs the section; the quoted "\" Yes\"" keeps its
  // blank, differs from "Yes" and does not.
  const std::vector<Case> cases = {
      {"Yes", true},   {"yes", false},  {"YES", false}, {"\" Yes\"", false}, {"\"Yes \"", false},
      {" Yes ", true}, {"Yes.", false}, {"", false},    {"No", false},       {"Stop", false},
  };
  for (const FramedSection& section : FramedSections()) {
    const std::string start(section.names.start_line), executing(section.names.executing_line);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(section.names.start_line) + std::string(section.names.switch_key) +
                   "=" + c.value);
      FrameRun run(section, std::string(section.names.switch_key) + "=" + c.value);
      if (c.runs) {
        // Only the beginning of the output is compared, because what follows the two opening lines
        // depends on the section.
        EXPECT_EQ(run.harness.out.str().substr(0, start.size() + executing.size()),
                  start + executing);
        continue;
      }
      EXPECT_EQ(run.harness.out.str(), start);
      EXPECT_EQ(run.harness.err.str(), "");
      // FrameRun set this to 1, so 0 proves that even a section that is off clears the earlier
      // error.
      EXPECT_EQ(run.harness.flags.error_flag, 0);
      EXPECT_TRUE(run.harness.flags.stop_on_error) << "an earlier section's policy is kept";
      EXPECT_TRUE(run.fake.calls.empty());
      EXPECT_TRUE(run.harness.prompts.messages.empty());
    }
  }
}

TEST(SectionFrame, OnlyExactlyStopSetsTheStopPolicy) {
  struct Case {
    std::string line;
    bool stops;
  };
  // The last case has no Errors key at all. The policy was true before the run, so false shows
  // that a section that runs replaces it instead of keeping it.
  const std::vector<Case> cases = {
      {"Errors=Stop", true},       {"Errors=stop", false},  {"Errors=STOP", false},
      {"Errors=\" Stop\"", false}, {"Errors= Stop ", true}, {"Errors=", false},
      {"Errors=Continue", false},  {"Errors=Yes", false},   {"", false},
  };
  for (const FramedSection& section : FramedSections()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(section.names.start_line) + c.line);
      FrameRun run(section, std::string(section.names.switch_key) + "=Yes\r\n" + c.line);
      EXPECT_EQ(run.harness.flags.stop_on_error, c.stops);
    }
  }
}

// Verify is a switch like the others: only the whole value "Yes" reads the records back, in the
// three sections that write records (PrintLabel when it writes).
TEST(SectionFrame, OnlyExactlyYesSwitchesVerifyOn) {
  struct Case {
    std::string value;
    bool on;
  };
  const std::vector<Case> cases = {
      {"Yes", true},       {" Yes ", true},   {"yes", false},  {"YES", false},
      {"Y", false},        {"Yess", false},   {"Yes.", false}, {"\" Yes\"", false},
      {"\"Yes \"", false}, {"Yes No", false}, {"", false},     {"No", false},
  };
  // PrintLabel takes its direction from the label file, so it needs Operation=Write here to have
  // something to verify.
  const std::string label_file = "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n";
  for (const FramedSection& section : FramedSections()) {
    // Compares addresses, which works because the table refers to the constants themselves.
    if (&section.names == &kPluReportNames) continue;
    const bool label = &section.names == &kPrintLabelNames;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(section.names.start_line) + "Verify=" + c.value);
      FrameRun run(section, std::string(section.names.switch_key) + "=Yes\r\nVerify=" + c.value,
                   label ? label_file : "");
      const SectionResult& result = run.harness.context.result;
      // PrintLabel keeps its verify result under `label`, the two upload sections under `upload`.
      EXPECT_EQ((label ? result.label.verify : result.upload.verify).on, c.on);
    }
  }
}

TEST(SectionFrame, AMissingConfigurationFileSwitchesEverySectionOff) {
  for (const FramedSection& section : FramedSections()) {
    // Set up by hand because FrameRun would write a VelkCons.ini; here the folder stays empty. The
    // start line is still printed, and nothing may reach the scale.
    TempDir dir;
    RecordingFake fake;
    SectionHarness harness{fake.link(), dir};
    section.run(harness.context);
    EXPECT_EQ(harness.out.str(), section.names.start_line);
    EXPECT_TRUE(fake.calls.empty());
  }
}

}  // namespace
}  // namespace velk
