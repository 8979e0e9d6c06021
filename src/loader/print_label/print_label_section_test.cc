/*
 * Runs PrintLabelSection whole and checks what it leaves behind: its output, message boxes, error
 * flag, the calls recorded on a fake scale and the bytes of the label files. The fixture tests put
 * real files in a temporary directory. The save tests use a fake file system instead, so that a
 * chosen step on a chosen file can be made to fail. In both, files and scale records are laid down
 * first, the section runs once, and only then are results read. Expected texts are compared
 * exactly, so a changed wording or an extra output line fails a test.
 */
#include "loader/print_label/print_label_section.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/frame/failed_call_reporter.h"
#include "loader/print_label/print_format_keys.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "scalelink/result_codes.h"
#include "testing/loader/section_harness.h"
#include "testing/platform/fake_file_system.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

using Calls = std::vector<std::string>;

constexpr char kStarted[] = "PrintLabel section has started...\n";
// Holds the kStarted line too, so an expected output begins with one or the other. A switched-off
// section stops after kStarted.
constexpr char kRunning[] =
    "PrintLabel section has started...\nPrintLabel section is executing...\n";
// Printed by the section's last statement only, so its absence from the output shows that the run
// ended early.
constexpr char kEnd[] = "PrintLabel section end\n";
constexpr char kBadDesignation[] = "Некорректное обозначение этикетки. Ошибка!";
// The trailing space is part of the message and counts in the comparison.
constexpr char kBadOperation[] = "Ошибка! Неверное название операции! ";
constexpr char kReadFailed[] = "Ошибка! Ошибка чтения формата этикетки! Завершение приложения!";
// Expected when the last result the scale gave is nonzero once the transfer is over.
constexpr char kNoScale[] = "Ошибка! Невозможно подключиться к весам! Завершение приложения!";

// A test may call Run several times. Files in dir_ and the setup_scale_ hook carry over from one
// run to the next, while the fake scale and the harness are made anew, so calls, messages and
// flags belong to the latest run alone.
class PrintLabelSectionTest : public ::testing::Test {
 protected:
  // [LabelFormat] with `keys`, switched on unless `keys` set DoIt themselves.
  void Config(std::string_view keys) {
    // Only the start of `keys` is looked at, so a DoIt of the test's own must come first.
    // "Operation=Read" gets DoIt=Yes put before it; "DoIt=yes" is written as it stands.
    const std::string doit = keys.starts_with("DoIt=") ? "" : "DoIt=Yes\r\n";
    dir_.Write("VelkCons.ini", "[LabelFormat]\r\n" + doit + std::string(keys));
  }
  void LabelFile(std::string_view bytes) { dir_.Write("Label.lbl", bytes); }
  // The order matters: the harness is built on the fake's link, and the scale must hold its
  // records before the section asks for them.
  void Run() {
    fake_ = std::make_unique<RecordingFake>();
    harness_ = std::make_unique<SectionHarness>(fake_->link(), dir_);
    if (setup_scale_) setup_scale_(fake_->scale());
    PrintLabelSection(harness_->context);
  }
  // Needs a Run before it, as harness_ is null until then; the next Run replaces the list it
  // refers to.
  const std::vector<std::string>& Messages() const { return harness_->prompts.messages; }

  TempDir dir_;
  // Called in each Run on the new scale. Left empty, the scale stays as RecordingFake makes it.
  std::function<void(FakeScale&)> setup_scale_;
  std::unique_ptr<RecordingFake> fake_;
  // Declared after fake_, so it is destroyed first: it was built on that fake's link.
  std::unique_ptr<SectionHarness> harness_;
};

// Each row must end in BeginSection or PrepareLabelJob. No Label.dat is written, because no row
// gets as far as looking for it.
TEST_F(PrintLabelSectionTest, FailuresBeforeAnyTransfer) {
  struct Case {
    std::string config;  // keys after DoIt=Yes
    std::optional<std::string> label_file;
    std::string out;
    std::vector<std::string> messages;
    int32_t error_flag;
  };
  // Valid in itself, so a row that uses it can fail only through its configuration.
  const std::string good = "[Scale]\r\nNumberLabel=1\r\nOperation=Write\r\n";
  // The switch is case-sensitive: "yes" leaves the section off, which is no error. With LabelFile
  // set, the good Label.lbl is not consulted. F123 stands beside the equally bad Operation=Copy,
  // yet one box appears, since the designation is checked first. In the last row the configured
  // WRITE displaces the file's valid Write and is refused.
  const Case cases[] = {
      {"DoIt=yes\r\n", std::nullopt, kStarted, {}, 0},
      {"", std::nullopt, std::string(kRunning) + "Label file is absent\n", {}, 1},
      {"LabelFile=labels\\deli.lbl\r\n",
       good,
       std::string(kRunning) + "Label file is absent\n",
       {},
       1},
      {"", "[Scale]\r\nNumberLabel=F123\r\nOperation=Copy\r\n", kRunning, {kBadDesignation}, 1},
      {"", "[Scale]\r\nOperation=Write\r\n", kRunning, {kBadDesignation}, 1},
      {"", "[Scale]\r\nNumberLabel=1\r\n", kRunning, {kBadOperation}, 1},
      {"", "[Scale]\r\nNumberLabel=1\r\nOperation=read\r\n", kRunning, {kBadOperation}, 1},
      {"Operation=WRITE\r\n", good, kRunning, {kBadOperation}, 1},
  };
  for (const Case& c : cases) {
    // Keeps rows independent of their order: a row without a label file must not find the one an
    // earlier row wrote. Removing a file that is not there does no harm, so the result is ignored.
    std::remove(dir_.File("Label.lbl").c_str());
    Config(c.config);
    if (c.label_file) LabelFile(*c.label_file);
    Run();
    EXPECT_EQ(harness_->out.str(), c.out) << c.config << " | " << c.label_file.value_or("-");
    EXPECT_EQ(Messages(), c.messages) << c.config << " | " << c.label_file.value_or("-");
    EXPECT_EQ(harness_->flags.error_flag, c.error_flag) << c.config;
    EXPECT_TRUE(fake_->calls.empty()) << c.config;
  }
}

TEST_F(PrintLabelSectionTest, DesignationGivesTheLabelNumberSent) {
  struct Case {
    std::string designation;
    std::optional<int32_t> number;
  };
  // Zero is a valid label number, while "-1" is refused for its sign. F takes at most two
  // numerals, so "F07" is 7 and "F123" is nothing.
  const Case cases[] = {
      {" 12 ", 12},           {"F12", 12},           {"F07", 7},          {"0", 0},
      {"F123", std::nullopt}, {"f1", std::nullopt},  {"F", std::nullopt}, {"F1A", std::nullopt},
      {"-1", std::nullopt},   {"12a", std::nullopt}, {"", std::nullopt}};
  Config("");
  // The file must exist for the section to reach its end line. Being empty, it sends no texts, so
  // the layout's own result decides the ending.
  dir_.Write("Label.dat", "");
  for (const Case& c : cases) {
    LabelFile("[Scale]\r\nNumberLabel=" + c.designation + "\r\nOperation=Write\r\n");
    Run();
    const Calls writes = fake_->CallsStartingWith("WriteLabelFormat");
    if (c.number) {
      ASSERT_EQ(writes.size(), 1u) << c.designation;
      // The fake prints the record with runs shortened: 788 integers, being the label number,
      // 1118, -1 twice for the absent Width and Height, Status 1 and 783 zeros (1 + 1 + 2 + 1 +
      // 783). Calling rfind with position 0 and comparing with 0 tests for a prefix.
      EXPECT_EQ(writes[0].rfind("WriteLabelFormat(" + std::to_string(*c.number) + ", [788:" +
                                    std::to_string(*c.number) + ",1118,-1*2,1,0*783]) = 0",
                                0),
                0u)
          << writes[0];
      EXPECT_EQ(harness_->out.str(), std::string(kRunning) + kEnd) << c.designation;
      EXPECT_TRUE(Messages().empty()) << c.designation;
    } else {
      EXPECT_TRUE(writes.empty()) << c.designation;
      EXPECT_EQ(Messages(), std::vector<std::string>{kBadDesignation}) << c.designation;
      EXPECT_EQ(harness_->flags.error_flag, 1) << c.designation;
    }
  }
}

TEST_F(PrintLabelSectionTest, ConfiguredOperationTakesPrecedence) {
  struct Case {
    std::string configured;
    std::string in_file;
    std::string first_call;
  };
  const Case cases[] = {{"Read", "Write", "ReadLabelFormat"},
                        {"", "Read", "ReadLabelFormat"},
                        {"Write", "Read", "WriteLabelFormat"},
                        {"", "Write", "WriteLabelFormat"}};
  dir_.Write("Label.dat", "");
  // A Read of a label the scale lacks would fail, so label 3 is given a layout of zeros.
  setup_scale_ = [](FakeScale& scale) { scale.label_formats[3] = LabelLayout{}; };
  for (const Case& c : cases) {
    // An empty `configured` writes "Operation=" without a value, which counts as not given, so the
    // label file's operation stands.
    Config("Operation=" + c.configured + "\r\n");
    // Written again for each row, because a Read row saves its layout into this file.
    LabelFile("[Scale]\r\nNumberLabel=3\r\nOperation=" + c.in_file + "\r\n");
    Run();
    ASSERT_FALSE(fake_->calls.empty()) << c.configured << "/" << c.in_file;
    EXPECT_EQ(fake_->calls[0].rfind(c.first_call + "(3, ", 0), 0u) << fake_->calls[0];
    EXPECT_EQ(harness_->out.str(), std::string(kRunning) + kEnd);
  }
}

// Gives every index a value of its own, so that an integer stored in the wrong place shows: index
// 0 is -1000, index 5 is -985, index 317 is -49.
LabelLayout ScaleLayout() {
  LabelLayout layout{};
  for (int i = 0; i < kLabelLayoutSize; ++i) layout[i] = i * 3 - 1000;
  return layout;
}

TEST_F(PrintLabelSectionTest, ReadStoresTheLayoutThenReadsTheTexts) {
  Config("Errors=Stop\r\n");
  // The shop name's number stands in the label format file, whereas the switch that has it read
  // stands in the label data file.
  const std::string scale_part =
      "[Scale]\r\nNumberLabel= F07 \r\nOperation=Read\r\n[ShopName]\r\nShopNameNumber=2\r\n";
  LabelFile(scale_part);
  dir_.Write("Label.dat", "[ShopName]\r\nDoIt=Yes\r\n");
  setup_scale_ = [](FakeScale& scale) {
    scale.label_formats[7] = ScaleLayout();
    for (int n = 1; n <= 20; ++n) scale.texts[n] = TextRecord{u"т", 0, 0};
    scale.shop_names[2] = ShopNameRecord{{u"Лавка", u"", u""}, {1, 1, 1}, 4};
  };
  Run();
  EXPECT_EQ(harness_->out.str(), std::string(kRunning) + kEnd);
  EXPECT_EQ(harness_->flags.error_flag, 0);
  EXPECT_TRUE(harness_->flags.stop_on_error);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(harness_->prompts.questions.empty());
  // " F07 " is trimmed and becomes label 7.
  EXPECT_EQ(fake_->calls[0].rfind("ReadLabelFormat(7, false) = 0 -> 0, [788:-1000,", 0), 0u);
  EXPECT_EQ(fake_->CallsStartingWith("ReadShopName"), Calls{"ReadShopName(2, false) = 0 -> 0"});

  const std::string file = dir_.Read("Label.lbl");
  // The existing text must survive byte for byte, blanks included, with the new section after it.
  // Width is index 2, so 2 * 3 - 1000 = -994. Indexes 0 and 1, the label number and the constant,
  // get no line in the file. No takes indexes 5 to 9, -985 to -973.
  EXPECT_EQ(file.rfind(scale_part + "[PrintFormat]\r\nWidth=-994\r\nHeight=-991\r\nStatus=-988\r\n"
                                    "No=-985,-982,-979,-976,-973\r\n",
                       0),
            0u)
      << file;
  // TotalPluNo starts at index 317, after the gap 287-316 that has no key: 317 * 3 - 1000 = -49.
  EXPECT_NE(file.find("\r\nTotalPluNo=-49,-46,-43,-40,-37\r\n"), std::string::npos);
  // The label data file is in Windows-1251 and this source in UTF-8, so the expected name is
  // converted before the search.
  EXPECT_NE(dir_.Read("Label.dat").find("Name1=" + Utf8ToCp1251("Лавка") + "\r\nShopLabel=4\r\n"),
            std::string::npos);
}

TEST_F(PrintLabelSectionTest, FailedLayoutReadLeavesTheFileAlone) {
  Config("");
  const std::string before = "[Scale]\r\nNumberLabel=5\r\nOperation=Read\r\n";
  LabelFile(before);
  dir_.Write("Label.dat", "");
  Run();  // the scale has no label 5
  EXPECT_EQ(harness_->out.str(), kRunning);
  EXPECT_EQ(Messages(), std::vector<std::string>{kReadFailed});
  EXPECT_EQ(harness_->flags.error_flag, 1);
  // The failed layout read is the only call: the section ends before asking for a text.
  EXPECT_EQ(fake_->calls.size(), 1u);
  EXPECT_EQ(dir_.Read("Label.lbl"), before);
  EXPECT_EQ(dir_.Read("Label.dat"), "");
}

TEST_F(PrintLabelSectionTest, ReadIntoAReadOnlyLabelFileEndsWithAnError) {
  Config("");
  const std::string before = "[Scale]\r\nNumberLabel=5\r\nOperation=Read\r\n";
  LabelFile(before);
  dir_.Write("Label.dat", "");
  // The label file's Prepare and Save both come before the data file's Save, so whichever of them
  // the mode stops, Label.dat is not replaced.
  ASSERT_EQ(::chmod(dir_.File("Label.lbl").c_str(), 0444), 0);
  setup_scale_ = [](FakeScale& scale) { scale.label_formats[5] = ScaleLayout(); };
  Run();
  EXPECT_EQ(harness_->out.str(), kRunning);
  EXPECT_EQ(harness_->flags.error_flag, 1);
  EXPECT_TRUE(Messages().empty());
  const std::string err = harness_->err.str();
  EXPECT_EQ(err.rfind("Label file not saved: ", 0), 0u) << err;
  EXPECT_NE(err.find(dir_.File("Label.lbl")), std::string::npos) << err;
  // One line only: the section returns at the first file it cannot save and does not go on to
  // report the other.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(dir_.Read("Label.lbl"), before);
  // Both files are saved at the end, so the texts were read, and their file stays as it was.
  EXPECT_EQ(fake_->CallsStartingWith("ReadText").size(), 20u);
  EXPECT_EQ(dir_.Read("Label.dat"), "");
}

// Saves that fail at any step, on a disk where no permission trick is needed. Both files are
// ready on disk before either is put in place: a failure up to then leaves both as they were,
// and no temporary file is left behind. Only when the label data file cannot be renamed after
// the label format file was is the new layout in place alone.
TEST(PrintLabelSaveTest, FailedSaveLeavesTheFileWhole) {
  constexpr char kConfig[] = "[LabelFormat]\r\nDoIt=Yes\r\n";
  constexpr char kLabel[] = "[Scale]\r\nNumberLabel=5\r\nOperation=Read\r\n";
  constexpr char kData[] = "[TextData]\r\nText0=old\r\n";
  struct Row {
    const char* name;
    const char* file;
    FileOp op;
    std::errc error;
    std::string err_starts;
    // Whether Label.lbl is expected to hold the new layout after the failure.
    bool label_file_saved;
  };
  // Rows follow the order of the steps: prepare the label format file, prepare the data file,
  // rename the first, rename the second. A failed sync of Label.dat still comes before the first
  // rename, so Label.lbl keeps its old text; only the last row fails after it.
  const Row rows[] = {
      {"temporary of the label format file cannot be made", "Label.lbl", FileOp::kOpenWrite,
       std::errc::permission_denied, "Label file not saved: ", false},
      {"label format file cannot be synced", "Label.lbl", FileOp::kSync, std::errc::io_error,
       "Label file not saved: ", false},
      {"label format file cannot be renamed", "Label.lbl", FileOp::kRename,
       std::errc::permission_denied, "Label file not saved: ", false},
      {"disk full for the label data file", "Label.dat", FileOp::kWrite,
       std::errc::no_space_on_device, "Label data file not saved: ", false},
      {"label data file cannot be synced", "Label.dat", FileOp::kSync, std::errc::io_error,
       "Label data file not saved: ", false},
      {"label data file cannot be renamed", "Label.dat", FileOp::kRename,
       std::errc::read_only_file_system, "Label data file not saved: ", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFileSystem files;
    files.AddFile("/work/VelkCons.ini", kConfig);
    files.AddFile("/work/Label.lbl", kLabel);
    files.AddFile("/work/Label.dat", kData);
    files.Fail(std::string("/work/") + row.file, row.op, row.error);
    RecordingFake fake;
    // Without label 5 on the scale the run would end at the layout read and never reach a save.
    fake.scale().label_formats[5] = ScaleLayout();
    SectionHarness harness(fake.link(), "/work", files);
    PrintLabelSection(harness.context);
    EXPECT_EQ(harness.out.str(), kRunning);
    EXPECT_EQ(harness.flags.error_flag, 1);
    const std::string err = harness.err.str();
    EXPECT_EQ(err.rfind(row.err_starts, 0), 0u) << err;
    // The line must name the file the operator knows, not its temporary.
    EXPECT_NE(err.find(PathText(JoinWorkPath("/work", row.file))), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    const std::string label = files.Contents("/work/Label.lbl");
    EXPECT_EQ(label != kLabel, row.label_file_saved) << label;
    EXPECT_EQ(files.Contents("/work/Label.dat"), kData);
    // The whole listing is compared, so a temporary left behind would show as an extra entry.
    EXPECT_EQ(files.Files(), (std::vector<std::filesystem::path>{
                                 "/work/Label.dat", "/work/Label.lbl", "/work/VelkCons.ini"}));
  }
}

// A run that ends while the texts are read (the operator ends it after a failed read, or it is
// killed) changes neither file; the temporary files of an earlier killed run are removed.
TEST(PrintLabelSaveTest, RunEndedDuringTheTextsChangesNeitherFile) {
  constexpr char kLabel[] = "[Scale]\r\nNumberLabel=5\r\nOperation=Read\r\n";
  constexpr char kData[] = "[TextData]\r\nText0=old\r\n";
  FakeFileSystem files;
  files.AddFile("/work/VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\n");
  files.AddFile("/work/Label.lbl", kLabel);
  files.AddFile("/work/Label.dat", kData);
  // Leftovers of an earlier run, named after their target file. ReadLabel removes them before its
  // first call to the scale, so they go even though this run saves nothing.
  files.AddFile("/work/.Label.lbl.tmp.4242", "[Scale]\r\n");
  files.AddFile("/work/.Label.dat.tmp.4242", "[TextData]\r\n");
  RecordingFake fake;
  fake.scale().label_formats[5] = ScaleLayout();
  // Only the seventh text fails; nullopt leaves every other call to the fake's usual answer.
  fake.scale().fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    if (op == "ReadText" && number == 7) return kResultNoSuchRecord;
    return std::nullopt;
  };
  SectionHarness harness(fake.link(), "/work", files);
  // Yes to the failed-call question ends the program: operator_ended is set, and ReadLabel returns
  // before either file is prepared.
  harness.prompts.answer = Answer::kYes;
  PrintLabelSection(harness.context);
  EXPECT_TRUE(harness.flags.operator_ended);
  // Nothing was asked of the link after the getter the operator ended the program at.
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls.back().rfind("get_Text", 0), 0u) << fake.calls.back();
  EXPECT_EQ(harness.prompts.questions.size(), 1u);
  EXPECT_EQ(files.Contents("/work/Label.lbl"), kLabel);
  EXPECT_EQ(files.Contents("/work/Label.dat"), kData);
  EXPECT_EQ(files.Files(), (std::vector<std::filesystem::path>{"/work/Label.dat", "/work/Label.lbl",
                                                               "/work/VelkCons.ini"}));
}

TEST_F(PrintLabelSectionTest, WriteSendsTheLoadedLayoutThenTheTexts) {
  Config("");
  LabelFile(
      "[Scale]\r\nNumberLabel=4\r\nOperation=Write\r\n[PrintFormat]\r\nWidth=50\r\n"
      "Height=30\r\nStatus=9\r\nNo=1,2,3,4,5\r\nTotalPluNo=-6\r\n");
  dir_.Write("Label.dat", "[TextData]\r\nDoIt=Yes\r\nText0=abc\r\n");
  Run();
  EXPECT_EQ(harness_->out.str(), std::string(kRunning) + kEnd);
  LabelLayout expected{};
  // The label number comes from [Scale] and 1118 from the loader. Status goes out as 1 although
  // the file says 9.
  expected[0] = 4;
  expected[1] = 1118;
  expected[2] = 50;
  expected[3] = 30;
  expected[4] = 1;
  for (int i = 0; i < 5; ++i) expected[5 + i] = i + 1;
  // TotalPluNo has five integers but the file gives one: it lands at the first index, 317, and 318
  // to 321 stay zero.
  expected[317] = -6;
  EXPECT_EQ(fake_->scale().label_formats.at(4), expected);
  // Keys in the data file count from 0 and texts on the scale from 1, so Text0 is text 1.
  EXPECT_EQ(fake_->scale().texts.at(1).text, u"abc");
}

TEST_F(PrintLabelSectionTest, WriteWithABadThirtiethKeySendsNothing) {
  Config("");
  LabelFile(
      "[Scale]\r\nNumberLabel=4\r\nOperation=Write\r\n[PrintFormat]\r\nFrame4=1,1,1,1,1,1\r\n"
      "Frame5=x1\r\nTare=2,2,2,2,2\r\n");
  // A text is ready and switched on, so an empty call list shows that the bad layout ended the
  // section before the data file was used.
  dir_.Write("Label.dat", "[TextData]\r\nDoIt=Yes\r\nText0=abc\r\n");
  Run();
  // Index 29 is the thirtieth key. This ties the test to its place in the record, with good keys
  // on both sides of the bad one in the file.
  EXPECT_EQ(PrintFormatKeys()[29].name, "Frame5");
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Frame5 -  Ошибка! Неверные данные в файле формата этикетки! "
                                     "Завершение приложения!"});
  EXPECT_EQ(harness_->flags.error_flag, 1);
  EXPECT_EQ(harness_->out.str(), kRunning);
  EXPECT_TRUE(fake_->calls.empty());
}

// Every write overwrites the same scale_result, and only the value left at the end is checked.
// Layout result 3 with no text ends in the box; 3 followed by a text that gives 0 ends well.
// Likewise a text's 8 counts when it comes last, but not when the shop name follows with 0.
TEST_F(PrintLabelSectionTest, EndCheckSeesTheLastWrite) {
  struct Case {
    std::string label_data;
    int32_t layout_result;
    int32_t text_result;
    bool ends_well;
  };
  const std::string one_text = "[TextData]\r\nDoIt=Yes\r\nText0=a\r\n";
  const Case cases[] = {
      {"", 3, 0, false},
      {one_text, 3, 0, true},
      {one_text, 0, 8, false},
      {one_text + "[ShopName]\r\nDoIt=Yes\r\n", 0, 8, true},
  };
  Config("");
  LabelFile("[Scale]\r\nNumberLabel=4\r\nOperation=Write\r\n");
  for (const Case& c : cases) {
    dir_.Write("Label.dat", c.label_data);
    setup_scale_ = [&c](FakeScale& scale) {
      scale.fault = [&c](std::string_view op, int32_t) -> std::optional<int32_t> {
        // A zero in the row means no fault, so the call falls through to nullopt and the fake
        // answers it.
        if (op == "WriteLabelFormat" && c.layout_result) return c.layout_result;
        if (op == "WriteText" && c.text_result) return c.text_result;
        return std::nullopt;
      };
    };
    Run();
    EXPECT_EQ(harness_->out.str(), std::string(kRunning) + (c.ends_well ? kEnd : ""))
        << c.label_data;
    EXPECT_EQ(Messages(),
              c.ends_well ? std::vector<std::string>{} : std::vector<std::string>{kNoScale})
        << c.label_data;
    EXPECT_EQ(harness_->flags.error_flag, c.ends_well ? 0 : 1) << c.label_data;
  }
}

TEST_F(PrintLabelSectionTest, MissingLabelDataFileEndsAfterTheLayout) {
  Config("LabelDataFile=none.dat\r\n");
  LabelFile("[Scale]\r\nNumberLabel=4\r\nOperation=Write\r\n");
  Run();
  EXPECT_EQ(harness_->out.str(), std::string(kRunning) + "Label data file is absent\n");
  EXPECT_EQ(harness_->flags.error_flag, 1);
  // A Write sends the layout before it looks for the data file, so label 4 is on the scale
  // although the section failed.
  EXPECT_EQ(fake_->scale().label_formats.count(4), 1u);

  // The layout read is not stored without its texts.
  const std::string read_label = "[Scale]\r\nNumberLabel=4\r\nOperation=Read\r\n";
  LabelFile(read_label);
  // Each Run has a new scale, so the label written above is gone. It must be supplied here, or the
  // run would end at the layout read instead of at the missing data file.
  setup_scale_ = [](FakeScale& scale) { scale.label_formats[4] = ScaleLayout(); };
  Run();
  EXPECT_EQ(harness_->out.str(), std::string(kRunning) + "Label data file is absent\n");
  EXPECT_EQ(harness_->flags.error_flag, 1);
  EXPECT_EQ(dir_.Read("Label.lbl"), read_label);
}

}  // namespace
}  // namespace velk
