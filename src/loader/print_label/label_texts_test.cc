/*
 * Moves label texts and shop-name lines between a label data file and a fake scale, then checks
 * the calls made, the records left in the scale and the bytes of the file. The fixture prepares a
 * configuration and a label format file in a scratch folder; the tests add the data file and call
 * Write or Read, which find it through the configuration and give up when it is not there.
 * Failures come from the scale's fault hook, which picks them by operation and record number. The
 * last test runs both directions at several pipeline windows and compares each outcome with that
 * of window 0.
 */
#include "loader/print_label/label_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/read_back.h"
#include "platform/code_page.h"
#include "scalelink/result_codes.h"
#include "testing/loader/section_harness.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {
namespace {

using Calls = std::vector<std::string>;

// Windows-1251 bytes of UTF-8 source text: what the label files hold.
std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

class LabelTextsTest : public ::testing::Test {
 protected:
  // The configuration names no LabelDataFile and the label file no ShopNameNumber, so the defaults
  // apply unless a test overwrites them: Label.dat and shop-name record 1.
  LabelTextsTest() {
    dir_.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\n");
    dir_.Write("Label.lbl", "[Scale]\r\nNumberLabel=3\r\n");
  }

  // The label data file the configuration names, when it is there.
  std::optional<std::filesystem::path> LabelDataFile() {
    // LabelDataPath only builds the path, so whether the file exists has to be checked here,
    // before any call reaches the scale.
    std::filesystem::path path = LabelDataPath(harness_.context, dir_.File("VelkCons.ini"));
    if (!FileExists(Disk(), path)) return std::nullopt;
    return path;
  }
  // False when the label data file is missing.
  bool Write() {
    const std::optional<std::filesystem::path> data = LabelDataFile();
    if (!data) return false;
    SentLabel sent;
    WriteLabelTexts(harness_.context, *data, dir_.File("Label.lbl"), &scale_result_, &sent);
    return true;
  }
  // Reads into the label data file and saves it. False when it is missing or was not saved
  // (error_ then tells why).
  bool Read() {
    error_.clear();
    const std::optional<std::filesystem::path> data = LabelDataFile();
    if (!data) return false;
    ProfileEditor editor(Disk(), *data);
    ReadLabelTexts(harness_.context, *data, dir_.File("Label.lbl"), editor);
    // Must come before Save: when the operator has ended the program, the editor holds only part
    // of the values, and saving would put them into the file.
    if (harness_.flags.operator_ended) return false;
    error_ = editor.Save().Message();
    return error_.empty();
  }

  TempDir dir_;
  RecordingFake fake_;
  // Built from fake_ and dir_, so it has to be declared after them; members are initialised in the
  // order of declaration.
  SectionHarness harness_{fake_.link(), dir_};
  // A start value that none of the faults here returns, so a 77 afterwards means no record was
  // written.
  int32_t scale_result_ = 77;
  std::string error_;
};

// Text3 goes to record 4, because file keys count from 0 and records from 1. Text20 lies past the
// last key, Text19, and is never sent, nor is its font.
TEST_F(LabelTextsTest, WriteSendsOnlyTheGivenTextsUnderRecordNumbersFromOne) {
  dir_.Write("Label.dat", Cp("[TextData]\r\nDoIt=Yes\r\nText3=Хлеб ржаной\r\nText20=никогда\r\n"
                             "Font20=4\r\n"));
  ASSERT_TRUE(Write());
  // ClearText is called for all 20 keys, even those without text: four times for Text0 to Text3,
  // then 16 times for Text4 to Text19 after the one write.
  Calls expected(4, "ClearText() = 0");
  for (const char* call :
       {"set_LineNumber(1) = 0", "set_Font(0) = 0", "set_Text(\"Хлеб ржаной\") = 0",
        "set_TextLabel(0) = 0", "WriteText(4) = 0 -> 0"}) {
    expected.push_back(call);
  }
  expected.insert(expected.end(), 16, "ClearText() = 0");
  EXPECT_EQ(fake_.calls, expected);
  EXPECT_EQ(scale_result_, 0);
  EXPECT_EQ(fake_.scale().texts.size(), 1u);
  EXPECT_EQ(fake_.scale().texts[4], (TextRecord{u"Хлеб ржаной", 0, 0}));
  EXPECT_EQ(harness_.flags.error_flag, 0);
  EXPECT_EQ(harness_.out.str(), "");
}

TEST_F(LabelTextsTest, WriteSendsTheFirst99CharactersOfALongTextWithItsFont) {
  const std::string text(120, 'A');
  dir_.Write("Label.dat", "[TextData]\r\nDoIt=Yes\r\nText0=" + text + "\r\nFont0=3\r\n");
  ASSERT_TRUE(Write());
  // Of 120 characters 99 arrive, in record 1 because the key is Text0, and the font still comes
  // with them.
  EXPECT_EQ(fake_.scale().texts[1], (TextRecord{std::u16string(99, u'A'), 3, 0}));
}

TEST_F(LabelTextsTest, WriteShopNameLinesWithTheirFonts) {
  dir_.Write("Label.lbl", "[ShopName]\r\nShopNameNumber=5\r\n");
  dir_.Write("Label.dat", Cp("[ShopName]\r\nDoIt=Yes\r\nName1=Гастроном №1\r\nFont1=2\r\n"
                             "Name3=ул. Мира, 5\r\nFont2=9\r\n"));
  ASSERT_TRUE(Write());
  EXPECT_EQ(fake_.calls, (Calls{"ClearShopName() = 0", "set_LineNumber(1) = 0", "set_Font(2) = 0",
                                "set_ShopName(\"Гастроном №1\") = 0", "set_LineNumber(3) = 0",
                                "set_Font(0) = 0", "set_ShopName(\"ул. Мира, 5\") = 0",
                                "set_ShopLabel(0) = 0", "WriteShopName(5) = 0 -> 0"}));
  EXPECT_EQ(fake_.scale().shop_names[5],
            (ShopNameRecord{{u"Гастроном №1", u"", u"ул. Мира, 5"}, {2, 0, 0}, 0}));
}

TEST_F(LabelTextsTest, WriteShopNameWithoutNamesStillWritesRecordOne) {
  dir_.Write("Label.dat", "[ShopName]\r\nDoIt=Yes\r\n");
  ASSERT_TRUE(Write());
  // With no names, no line or font is set, but the cleared record is still written, so that blanks
  // replace the scale's old shop name.
  EXPECT_EQ(fake_.calls,
            (Calls{"ClearShopName() = 0", "set_ShopLabel(0) = 0", "WriteShopName(1) = 0 -> 0"}));
}

// The switch has to be exactly "Yes"; "yes" and "YES" count as off.
TEST_F(LabelTextsTest, SwitchesOtherThanYesDoNothing) {
  for (const char* doit : {"yes", "YES", "No"}) {
    dir_.Write("Label.dat", std::string("[TextData]\r\nDoIt=") + doit + "\r\nText0=x\r\n" +
                                "[ShopName]\r\nDoIt=" + doit + "\r\nName1=y\r\n");
    ASSERT_TRUE(Write());
    ASSERT_TRUE(Read());
  }
  // Read takes the 20 texts whatever the switch says, and nothing of the shop name.
  EXPECT_TRUE(fake_.CallsStartingWith("WriteText").empty());
  // Shop-name lines obey the switch in both directions, texts only when written to the scale.
  EXPECT_TRUE(fake_.CallsStartingWith("ClearShopName").empty());
  EXPECT_EQ(fake_.CallsStartingWith("ReadText").size(), 3u * 20);
  // The result is set only when a write is answered, and here there was none.
  EXPECT_EQ(scale_result_, 77);
}

TEST_F(LabelTextsTest, EveryRecordWriteReplacesTheScaleResult) {
  dir_.Write("Label.dat",
             "[TextData]\r\nDoIt=Yes\r\nText0=a\r\nText1=b\r\n"
             "[ShopName]\r\nDoIt=Yes\r\n");
  // Record 1 fails with 5, but text 2 and the shop name are written after it and succeed, so the
  // final result is 0.
  fake_.scale().fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    if (op == "WriteText" && number == 1) return 5;
    return std::nullopt;
  };
  ASSERT_TRUE(Write());
  EXPECT_EQ(scale_result_, 0);

  fake_.scale().fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    if (op == "WriteText" && number == 2) return 6;
    return std::nullopt;
  };
  // This file has no [ShopName] section, which makes text 2 the last write; a successful shop name
  // after it would replace the 6.
  dir_.Write("Label.dat", "[TextData]\r\nDoIt=Yes\r\nText0=a\r\nText1=b\r\n");
  ASSERT_TRUE(Write());
  EXPECT_EQ(scale_result_, 6);
}

TEST_F(LabelTextsTest, MissingLabelDataFileEndsTheSectionInBothDirections) {
  dir_.Write("VelkCons.ini", "[LabelFormat]\r\nLabelDataFile=data\\texts.dat\r\n");
  // A Label.dat under the default name is present, yet it must not stand in for the file the
  // configuration names.
  dir_.Write("Label.dat", "[TextData]\r\nDoIt=Yes\r\nText0=a\r\n");
  EXPECT_FALSE(Write());
  EXPECT_FALSE(Read());
  EXPECT_TRUE(fake_.calls.empty());
  EXPECT_EQ(scale_result_, 77);

  // The configuration writes this path with a backslash, so finding the file also shows that the
  // backslash is taken as a folder separator.
  dir_.Write("data/texts.dat", "[TextData]\r\nDoIt=Yes\r\nText0=a\r\n");
  harness_.out.str("");
  EXPECT_TRUE(Write());
  EXPECT_EQ(fake_.scale().texts[1].text, u"a");
  EXPECT_EQ(harness_.out.str(), "");
}

// Text n has font n % 4, so neighbouring records differ and record 4 has font 0. Only shop-name
// record 1 is filled, with an empty middle line.
void FillScale(FakeScale& scale) {
  for (int n = 1; n <= 20; ++n) {
    scale.texts[n] = TextRecord{u"Текст " + Cp1251ToUtf16(std::to_string(n)), n % 4, 0};
  }
  scale.shop_names[1] = ShopNameRecord{{u"Магазин", u"", u"Адрес"}, {1, 0, 3}, 7};
}

TEST_F(LabelTextsTest, ReadFillsAnEmptyFileWithTextsFontsAndShopName) {
  FillScale(fake_.scale());
  dir_.Write("Label.dat", "[ShopName]\r\nDoIt=Yes\r\n");
  ASSERT_TRUE(Read());

  // An empty line is still written, as "Name2=" with its font. ShopLabel is written once for each
  // of the three lines, but later writes replace the first, so it appears once, right after Name1.
  // [TextData] is new and goes to the end of the file.
  std::string expected =
      Cp("[ShopName]\r\nDoIt=Yes\r\nName1=Магазин\r\nShopLabel=7\r\nFont1=1\r\n"
         "Name2=\r\nFont2=0\r\nName3=Адрес\r\nFont3=3\r\n[TextData]\r\n");
  for (int n = 0; n < 20; ++n) {
    // Key n holds record n + 1: Text0 is "Текст 1" with font 1, and Text3 is "Текст 4" with font
    // 0.
    expected += "Text" + std::to_string(n) + "=" + Cp("Текст ") + std::to_string(n + 1) + "\r\n" +
                "Font" + std::to_string(n) + "=" + std::to_string((n + 1) % 4) + "\r\n";
  }
  EXPECT_EQ(dir_.Read("Label.dat"), expected);
  EXPECT_TRUE(harness_.prompts.questions.empty());

  const Calls first_text(fake_.calls.begin(), fake_.calls.begin() + 4);
  EXPECT_EQ(first_text, (Calls{"ClearText() = 0", "ReadText(1, false) = 0 -> 0",
                               "get_Text() = 0 -> \"Текст 1\"", "get_Font() = 0 -> 1"}));
  // The last 14 calls are the clear and the read, then four calls for each of the three lines.
  const Calls shop(fake_.calls.end() - 14, fake_.calls.end());
  EXPECT_EQ(
      shop,
      (Calls{"ClearShopName() = 0", "ReadShopName(1, false) = 0 -> 0", "set_LineNumber(1) = 0",
             "get_ShopName() = 0 -> \"Магазин\"", "get_ShopLabel() = 0 -> 7", "get_Font() = 0 -> 1",
             "set_LineNumber(2) = 0", "get_ShopName() = 0 -> \"\"", "get_ShopLabel() = 0 -> 7",
             "get_Font() = 0 -> 0", "set_LineNumber(3) = 0", "get_ShopName() = 0 -> \"Адрес\"",
             "get_ShopLabel() = 0 -> 7", "get_Font() = 0 -> 3"}));
}

TEST_F(LabelTextsTest, ReadReplacesValuesAndUsesTheShopNameNumber) {
  FillScale(fake_.scale());
  fake_.scale().shop_names[4] = ShopNameRecord{{u"Четвёртый", u"", u""}, {0, 0, 0}, 2};
  dir_.Write("Label.lbl", "[ShopName]\r\nShopNameNumber=4\r\n");
  dir_.Write("Label.dat",
             "; texts\r\n[TextData]\r\nDoIt=No\r\nText5=old\r\nOther=1\r\n"
             "[ShopName]\r\nDoIt=Yes\r\nShopLabel=0\r\n");
  ASSERT_TRUE(Read());
  const std::string file = dir_.Read("Label.dat");
  // A search with rfind from position 0 can match only at the start, so this is a prefix check.
  // Text5 keeps its place ahead of Other and gets record 6; the texts are read although DoIt is
  // No.
  EXPECT_EQ(file.rfind("; texts\r\n[TextData]\r\nDoIt=No\r\nText5=" + Cp("Текст 6\r\n"), 0), 0u)
      << file;
  // Keys the section lacks are added after its last line, in the order written, so Text0 follows
  // Other.
  EXPECT_NE(file.find("Other=1\r\nText0="), std::string::npos);
  EXPECT_NE(file.find("[ShopName]\r\nDoIt=Yes\r\nShopLabel=2\r\nName1=" + Cp("Четвёртый")),
            std::string::npos);
  EXPECT_EQ(fake_.CallsStartingWith("ReadShopName"), Calls{"ReadShopName(4, false) = 0 -> 0"});
}

TEST_F(LabelTextsTest, ReadOfAMissingRecordGoesThroughTheReporter) {
  FillScale(fake_.scale());
  // A text never written reads empty; a scale that refuses the read delivers nothing.
  fake_.scale().fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    // Record 2 is the one behind Text1.
    if (op == "ReadText" && number == 2) return kResultNoSuchRecord;
    return std::nullopt;
  };
  dir_.Write("Label.dat", "");
  ASSERT_TRUE(Read());
  // One question, not two: the failed text getter goes through the reporter, while a failed font
  // read quietly becomes 0.
  ASSERT_EQ(harness_.prompts.questions.size(), 1u);
  EXPECT_EQ(harness_.prompts.questions[0].rfind("HRCHECK: |'this->get_Text((BSTR*)&Value)': ", 0),
            0u)
      << harness_.prompts.questions[0];
  EXPECT_NE(harness_.prompts.questions[0].find(" @ VELKSM_TLB/"), std::string::npos);
  const std::string file = dir_.Read("Label.dat");
  EXPECT_NE(file.find("\r\nText1=\r\nFont1=0\r\n"), std::string::npos);

  // Yes ends the program before anything reaches the file.
  harness_.prompts.answer = Answer::kYes;
  // The fault is still set, so this read stops at record 2, when Text0, Font0 and Text1 are
  // already in the editor.
  dir_.Write("Label.dat", "[TextData]\r\n");
  EXPECT_FALSE(Read());
  EXPECT_TRUE(harness_.flags.operator_ended);
  EXPECT_EQ(dir_.Read("Label.dat"), "[TextData]\r\n");
}

TEST_F(LabelTextsTest, ReadIntoAReadOnlyFileFailsAndLeavesIt) {
  FillScale(fake_.scale());
  dir_.Write("Label.dat", "[TextData]\r\n");
  ASSERT_EQ(::chmod(dir_.File("Label.dat").c_str(), 0444), 0);
  // All records are read from the scale first; the failure comes only from saving, and its message
  // names the file.
  EXPECT_FALSE(Read());
  EXPECT_EQ(dir_.Read("Label.dat"), "[TextData]\r\n");
  EXPECT_NE(error_.find(dir_.File("Label.dat")), std::string::npos) << error_;
}

// Through the link's pipeline, at any window, the texts and the shop name move as one at a time
// moves them: the same records in the scale, the same file, the same questions, the last write's
// result in ScaleResult and the same counts.
TEST(LabelTextsPipeline, RecordsSentTogetherMoveAsOneAtATime) {
  // Everything a run leaves behind that a caller or the operator could notice, gathered so that
  // two runs can be compared field by field.
  struct Seen {
    int32_t scale_result;
    std::map<int32_t, TextRecord> texts;
    std::map<int32_t, ShopNameRecord> shops;
    std::string file;
    std::vector<std::string> questions;
    int texts_moved;
    bool shop_name_moved;
  };
  // Each run builds its own folder, scale and harness, so nothing carries over from one to the
  // next. Window 0 gives the run the others are measured against.
  auto run = [](int32_t window, bool write, const char* failing) {
    TempDir dir;
    dir.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\n");
    dir.Write("Label.lbl", "[Scale]\r\nNumberLabel=3\r\n[ShopName]\r\nShopNameNumber=2\r\n");
    std::string data = "[TextData]\r\nDoIt=Yes\r\n";
    // Fills Text0, Text3 and so on up to Text18, which are seven texts for records 1, 4, 7, 10,
    // 13, 16 and 19.
    for (int n = 0; n < 20; n += 3)
      data += "Text" + std::to_string(n) + "=t" + std::to_string(n) + "\r\n";
    dir.Write("Label.dat", data + "[ShopName]\r\nDoIt=Yes\r\nName2=Shop\r\nFont2=3\r\n");
    RecordingFake fake;
    FillScale(fake.scale());
    fake.scale().pipeline_window = window;
    // Splits at the colon: "WriteText:4" becomes the operation WriteText and record 4. "none:0"
    // names no operation, so nothing fails, but the number must be there for stoi.
    const std::string spec = failing;
    const std::string op = spec.substr(0, spec.find(':'));
    const int32_t number = std::stoi(spec.substr(spec.find(':') + 1));
    fake.scale().fault = [op, number](std::string_view name, int32_t n) -> std::optional<int32_t> {
      if (name == op && n == number) return -1;
      return std::nullopt;
    };
    SectionHarness harness{fake.link(), dir};
    Seen seen{};
    seen.scale_result = 77;
    const std::filesystem::path path = dir.File("Label.dat");
    if (write) {
      SentLabel sent;
      WriteLabelTexts(harness.context, path, dir.File("Label.lbl"), &seen.scale_result, &sent);
    } else {
      ProfileEditor editor(Disk(), path);
      ReadLabelTexts(harness.context, path, dir.File("Label.lbl"), editor);
      EXPECT_EQ(editor.Save().Message(), "");
    }
    seen.texts = fake.scale().texts;
    seen.shops = fake.scale().shop_names;
    seen.file = dir.Read("Label.dat");
    seen.questions = harness.prompts.questions;
    seen.texts_moved = harness.context.result.label.texts_moved;
    seen.shop_name_moved = harness.context.result.label.shop_name_moved;
    if (window >= 8) {
      // A write run has eight records, seven texts and the shop name, and a read run has 21, so a
      // window of 8 has enough to fill it. Without this check a link that kept sending one record
      // at a time would pass, since its outcome is the same.
      EXPECT_GE(fake.scale().most_in_flight, 7u) << "the records went together";
    }
    return seen;
  };
  // An operation and the record it fails for: "WriteText:4" refuses text 4.
  for (const char* failing :
       {"none:0", "WriteText:4", "WriteShopName:2", "ReadText:7", "ReadShopName:2"}) {
    // Both directions run for each fault. One that names a write leaves the read run undisturbed,
    // and the reverse, so those pairs compare runs without a failure.
    for (bool write : {true, false}) {
      SCOPED_TRACE(std::string(failing) + (write ? " write" : " read"));
      const Seen one = run(0, write, failing);
      // Windows 2 and 3 are smaller than the number of records and have to be refilled as answers
      // come in; 8 can hold a whole write run.
      for (int32_t window : {2, 3, 8}) {
        SCOPED_TRACE(window);
        const Seen pipelined = run(window, write, failing);
        // The shop name is written last and so decides this value, even when text 4 was refused
        // before it.
        EXPECT_EQ(pipelined.scale_result, one.scale_result);
        EXPECT_EQ(pipelined.texts, one.texts);
        EXPECT_EQ(pipelined.shops, one.shops);
        EXPECT_EQ(pipelined.file, one.file);
        // The same questions in the same order show that a failed read sent ahead surfaces only
        // when its own record's turn comes.
        EXPECT_EQ(pipelined.questions, one.questions);
        // Only texts answered with 0 are counted, so a refused text 4 must be left out at every
        // window.
        EXPECT_EQ(pipelined.texts_moved, one.texts_moved);
        EXPECT_EQ(pipelined.shop_name_moved, one.shop_name_moved);
      }
    }
  }
}

}  // namespace
}  // namespace velk
