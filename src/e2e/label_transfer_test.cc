// A label format and its texts go into the simulated scale from one folder and come back into
// another, through the real programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "loader/print_label/label_layout_file.h"
#include "platform/code_page.h"
#include "platform/profile_editor.h"
#include "platform/profile_file.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/loader/section_harness.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

// The fixture starts one simulated scale per test, and the real VelkCons program is run against it
// with a temporary folder as its working directory. WriteFromSamples fills the source folder and
// sends its label 17 to the scale; each test then prepares a second folder that asks for a read
// and runs the program again. The simulator is the only link between the two folders, so it must
// stay up across both runs. Results are judged by the program's output and by the files it leaves,
// which are parsed again for comparison.
constexpr char kConfig[] = "[LabelFormat]\r\nDoIt=Yes\r\nErrors=Continue\r\n";
constexpr char kEnd[] = "PrintLabel section end\n";

std::string Example(std::string_view name) {
  return ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/" + std::string(name));
}

class LabelTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    error = SimulatorProcess::Start({}, &simulator_).Message();
    ASSERT_TRUE(simulator_) << error;
  }

  ProcessResult RunIn(const TempDir& dir) {
    // The program is run inside the folder, so that it finds VelkCons.ini and the label files
    // there, and learns the simulator's port from the environment. A timeout is reported without
    // leaving the function, so the caller still gets the output.
    ProcessResult result = RunProcess(VelkConsCommand({"127.0.0.1"}),
                                      {{"VELKSM_PORT", simulator_->port_text()}}, dir.path());
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // The sample files, with texts in all 20 records: reading a text record the scale does not
  // hold would stop the batch run.
  void WriteFromSamples() {
    source_.Write("VelkCons.ini", kConfig);
    source_.Write("Label.lbl", Example("Label.lbl"));
    source_.Write("Label.dat", Example("Label.dat"));
    ProfileEditor editor(Disk(), source_.File("Label.dat"));
    // Records 0 to 2 stay as the sample has them. The fonts cycle through 0 to 4: record 4 gets
    // font 4, record 5 gets 0, record 19 gets 4.
    for (int n = 3; n < 20; ++n) {
      editor.Write("TextData", "Text" + std::to_string(n),
                   Utf8ToCp1251("Строка №") + std::to_string(n));
      editor.Write("TextData", "Font" + std::to_string(n), std::to_string(n % 5));
    }
    ASSERT_EQ(editor.Save().Message(), "");

    const ProcessResult result = RunIn(source_);
    ASSERT_EQ(result.status, 0) << result.err;
    // The end line must directly follow the start line, so the section may print nothing in
    // between.
    ASSERT_NE(result.out.find(std::string("PrintLabel section is executing...\n") + kEnd),
              std::string::npos)
        << result.out << result.err;
    ASSERT_EQ(result.err,
              "PrintLabel: Write of label 17: layout moved, 20 texts moved, shop name moved\n");
  }

  // Parses the folder's label file into a layout, so that two files can be compared by content
  // even where their text differs.
  LabelLayout Load(const TempDir& dir) {
    FakeScale scale;
    SectionHarness harness(scale, dir);
    LabelLayout layout;
    std::string_view bad_key;
    EXPECT_TRUE(LoadLabelLayout(Disk(), dir.File("Label.lbl"), 17, &layout, &bad_key));
    return layout;
  }

  std::unique_ptr<SimulatorProcess> simulator_;
  TempDir source_;
};

TEST_F(LabelTransferTest, WrittenFormatAndTextsReadBackIntoAnotherFolder) {
  WriteFromSamples();

  TempDir copy;
  copy.Write("VelkCons.ini", kConfig);
  // Kept in a variable because the read must leave these lines as they are at the head of the
  // file. F17 in the file is reported as label 17 in the messages.
  const std::string scale_part =
      "[Scale]\r\nNumberLabel=F17\r\nOperation=Read\r\n[ShopName]\r\nShopNameNumber=1\r\n";
  copy.Write("Label.lbl", scale_part);
  // There is no TextData section here, so the texts compared below can only have come from the
  // scale.
  copy.Write("Label.dat", "[ShopName]\r\nDoIt=Yes\r\n");
  const ProcessResult result = RunIn(copy);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(kEnd), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.err,
            "PrintLabel: Read of label 17: layout moved, 20 texts moved, shop name moved\n");

  const std::string stored = copy.Read("Label.lbl");
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(
      stored.rfind(scale_part + "[PrintFormat]\r\nWidth=464\r\nHeight=320\r\nStatus=1\r\n", 0), 0u)
      << stored;
  EXPECT_NE(stored.find("\r\nIngredients=1,8,110,1,0,448,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"),
            std::string::npos);
  EXPECT_EQ(Load(copy), Load(source_));

  const std::string source_data = source_.File("Label.dat");
  const std::string copy_data = copy.File("Label.dat");
  for (int n = 0; n < 20; ++n) {
    const std::string text = "Text" + std::to_string(n);
    const std::string font = "Font" + std::to_string(n);
    // The default "?" makes a key that is missing from the copy differ from the source's text.
    EXPECT_EQ(ReadProfileString(Disk(), copy_data, "TextData", text, "?"),
              ReadProfileString(Disk(), source_data, "TextData", text, "?"))
        << text;
    // The source font goes through an integer, where a missing key counts as 0, because the copy
    // holds the number the scale gave back.
    EXPECT_EQ(ReadProfileString(Disk(), copy_data, "TextData", font, "?"),
              std::to_string(ReadProfileInt(Disk(), source_data, "TextData", font, 0)))
        << font;
  }
  EXPECT_EQ(ReadProfileString(Disk(), copy_data, "TextData", "Text0", ""),
            Utf8ToCp1251("Хранить при температуре от +2 до +6 °C"));
  for (int n = 1; n <= 3; ++n) {
    for (const std::string& key : {"Name" + std::to_string(n), "Font" + std::to_string(n)}) {
      EXPECT_EQ(ReadProfileString(Disk(), copy_data, "ShopName", key, "?"),
                ReadProfileString(Disk(), source_data, "ShopName", key, "?"))
          << key;
    }
  }
  EXPECT_EQ(ReadProfileString(Disk(), copy_data, "ShopName", "ShopLabel", "?"), "0");
}

TEST_F(LabelTransferTest, ReadIntoAReadOnlyLabelFileLeavesItAndFails) {
  WriteFromSamples();

  TempDir copy;
  copy.Write("VelkCons.ini", kConfig);
  const std::string before = "[Scale]\r\nNumberLabel=17\r\nOperation=Read\r\n";
  copy.Write("Label.lbl", before);
  copy.Write("Label.dat", "");
  // Without write permission the label file can still be read, so the run gets its settings and
  // fails only when it saves.
  ASSERT_EQ(::chmod(copy.File("Label.lbl").c_str(), 0444), 0);
  const ProcessResult result = RunIn(copy);
  // The failed section shows in the error output, not in the exit status.
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("PrintLabel section is executing...\nPLUData section has started"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find(kEnd), std::string::npos);
  EXPECT_EQ(result.err.rfind("Label file not saved: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(PathSeenByVelkCons(copy.File("Label.lbl"))), std::string::npos)
      << result.err;
  // Both files must be as they were: the texts are not stored either when the label file cannot be
  // saved.
  EXPECT_EQ(copy.Read("Label.lbl"), before);
  EXPECT_EQ(copy.Read("Label.dat"), "");
}

}  // namespace
}  // namespace velk
