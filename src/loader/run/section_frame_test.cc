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
// earlier section left ErrorFlag and StopOnError set.
struct FrameRun {
  FrameRun(const FramedSection& section, const std::string& lines) {
    dir.Write("VelkCons.ini",
              "[" + std::string(section.names.config_section) + "]\r\n" + lines + "\r\n");
    harness.flags = {1, true};
    section.run(harness.context);
  }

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
        EXPECT_EQ(run.harness.out.str().substr(0, start.size() + executing.size()),
                  start + executing);
        continue;
      }
      EXPECT_EQ(run.harness.out.str(), start);
      EXPECT_EQ(run.harness.err.str(), "");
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

TEST(SectionFrame, AMissingConfigurationFileSwitchesEverySectionOff) {
  for (const FramedSection& section : FramedSections()) {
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
