#include "loader/frame/section_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/run/run_summary.h"
#include "loader/run/section_table.h"
#include "testing/loader/section_harness.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

// Runs `section` with VelkCons.ini holding `lines` in its configuration section, after an
// earlier section left ErrorFlag and StopOnError set. `label_file` goes into Label.lbl.
struct FrameRun {
  FrameRun(const SectionEntry& section, const std::string& lines,
           const std::string& label_file = "") {
    dir.Write("VelkCons.ini",
              "[" + std::string(section.names.config_section) + "]\r\n" + lines + "\r\n");
    if (!label_file.empty()) dir.Write("Label.lbl", label_file);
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
  const std::vector<Case> cases = {
      {"Yes", true},   {"yes", false},  {"YES", false}, {"\" Yes\"", false}, {"\"Yes \"", false},
      {" Yes ", true}, {"Yes.", false}, {"", false},    {"No", false},       {"Stop", false},
  };
  for (const SectionEntry& section : SectionTable()) {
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
  for (const SectionEntry& section : SectionTable()) {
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
  const std::string label_file = "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n";
  for (const SectionEntry& section : SectionTable()) {
    if (&section.names == &kPluReportNames) continue;
    const bool label = &section.names == &kPrintLabelNames;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(section.names.start_line) + "Verify=" + c.value);
      FrameRun run(section, std::string(section.names.switch_key) + "=Yes\r\nVerify=" + c.value,
                   label ? label_file : "");
      const SectionResult& result = run.harness.context.result;
      EXPECT_EQ((label ? result.label.verify : result.upload.verify).on, c.on);
    }
  }
}

TEST(SectionFrame, AMissingConfigurationFileSwitchesEverySectionOff) {
  for (const SectionEntry& section : SectionTable()) {
    TempDir dir;
    RecordingFake fake;
    SectionHarness harness{fake.link(), dir};
    section.run(harness.context);
    EXPECT_EQ(harness.out.str(), section.names.start_line);
    EXPECT_TRUE(fake.calls.empty());
  }
}

// The run, --check and --diff take their sections from one table: each section of the shared
// names once, in run order, and each names its result with its own kind of figures.
TEST(SectionFrame, TheTableHoldsEverySectionInOrderAndEachNamesItsResultKind) {
  ASSERT_EQ(SectionTable().size(), kSectionNames.size());
  for (size_t i = 0; i < kSectionNames.size(); ++i) {
    const SectionEntry& section = SectionTable()[i];
    EXPECT_EQ(&section.names, &kSectionNames[i]);
    FrameRun run(section, "DoIt=No\r\nIngredients=No");
    const SectionResult& result = run.harness.context.result;
    EXPECT_EQ(result.name, section.names.name);
    EXPECT_EQ(result.kind, section.names.result);
  }
  EXPECT_EQ(SectionNamed("PLUData"), &kPluDataNames);
  EXPECT_EQ(SectionNamed("PluData"), nullptr);
}

// The figures follow the result's kind: a section that never began, whatever its name, shows
// none of an upload's.
TEST(SectionFrame, AResultThatNeverBeganShowsNoUploadFigures) {
  SectionResult result;
  result.name = "Extra";
  EXPECT_EQ(SectionSummaryLine(result), "Extra: not begun");
  RunSummary summary;
  summary.sections.push_back(result);
  const std::string json = RunSummaryJson(summary);
  EXPECT_EQ(json.find("\"lines\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"verify\""), std::string::npos) << json;
  result.kind = ResultKind::kUpload;
  result.upload.lines = 2;
  EXPECT_EQ(SectionSummaryLine(result),
            "Extra: 2 lines read, 0 records written, 0 failed, 0 skipped");
}

}  // namespace
}  // namespace velk
