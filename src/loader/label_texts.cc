/*
 * Moves the label texts and the shop name between the label data file and the scale.
 * WriteLabelTexts goes from file to scale; ReadLabelTexts goes the other way, gathering the values
 * in a ProfileEditor that is saved once at the end. Both give up with false when LabelDataPath
 * finds no file. When writing, each section's DoIt key decides whether it is sent; when reading,
 * the texts are always fetched and DoIt governs the shop name alone.
 */
#include "loader/label_texts.h"

#include <optional>

#include "loader/checked_getters.h"
#include "loader/failed_call_reporter.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

constexpr std::string_view kTextSection = "TextData";
constexpr std::string_view kShopSection = "ShopName";
constexpr int kFirstShopLine = 1;

std::string Key(std::string_view prefix, int number) {
  return std::string(prefix) + std::to_string(number);
}

// The label data file's path, or nothing after reporting that it is missing.
std::optional<std::string> LabelDataPath(SectionContext& context, const std::string& config_path) {
  std::string path =
      JoinWorkPath(context.work_dir,
                   ReadProfileString(config_path, "LabelFormat", "LabelDataFile", "Label.dat"));
  if (FileExists(path)) return path;
  context.out << "Label data file is absent\n" << std::flush;
  context.flags.error_flag = 1;
  return std::nullopt;
}

// The comparison is exact: "yes" or "1" counts as off, and so does a missing key.
bool SwitchedOn(const std::string& path, std::string_view section) {
  return ReadProfileString(path, section, "DoIt", "No") == "Yes";
}

// The number comes from the label file, while the names and fonts come from the label data file.
int32_t ShopNameNumber(const std::string& label_file) {
  return ReadProfileInt(label_file, kShopSection, "ShopNameNumber", 1);
}

// The font of the field last addressed; 0 when the link delivers none.
int32_t Font(ITVelkSM& link) {
  int32_t font = 0;
  // A negative HRESULT means failure. It is turned into 0 without a report, unlike failures that
  // go through CheckedGetters.
  if (link.get_Font(&font) < 0) return 0;
  return font;
}

}  // namespace

// Returns true once the data file is found, even if the scale refused a write. *scale_result is
// overwritten by each write, so it does not tell which one failed, and it keeps the caller's value
// when both sections are off.
bool WriteLabelTexts(SectionContext& context, const std::string& config_path,
                     const std::string& label_file, int32_t* scale_result) {
  const std::optional<std::string> data = LabelDataPath(context, config_path);
  if (!data) return false;
  ITVelkSM& link = context.link;

  if (SwitchedOn(*data, kTextSection)) {
    for (int n = 0; n < kLabelTexts; ++n) {
      const std::string text = ReadProfileString(*data, kTextSection, Key("Text", n), "");
      link.ClearText();
      // An empty or missing text is not sent, so the scale keeps the one it has under that number.
      if (text.empty()) continue;
      const int32_t font = ReadProfileInt(*data, kTextSection, Key("Font", n), 0);
      link.set_LineNumber(1);
      link.set_Font(font);
      link.set_Text(Cp1251ToUtf16(text));
      link.set_TextLabel(0);
      // Keys count from 0 and the scale's texts from 1: Text0 with Font0 is written as text 1.
      link.WriteText(n + 1, scale_result);
      if (*scale_result == 0) ++context.result.label.texts_moved;
    }
  }

  if (SwitchedOn(*data, kShopSection)) {
    // Cleared once, before the loop, because all name lines belong to one record sent by a single
    // write; clearing inside the loop would drop the lines already set.
    link.ClearShopName();
    for (int n = kFirstShopLine; n < kFirstShopLine + kNameLines; ++n) {
      const std::string name = ReadProfileString(*data, kShopSection, Key("Name", n), "");
      if (name.empty()) continue;
      const int32_t font = ReadProfileInt(*data, kShopSection, Key("Font", n), 0);
      link.set_LineNumber(n);
      link.set_Font(font);
      link.set_ShopName(Cp1251ToUtf16(name));
    }
    link.set_ShopLabel(0);
    // An empty record is written too: the scale's old shop name is then replaced by blanks.
    link.WriteShopName(ShopNameNumber(label_file), scale_result);
    context.result.label.shop_name_moved = *scale_result == 0;
  }
  return true;
}

bool ReadLabelTexts(SectionContext& context, const std::string& config_path,
                    const std::string& label_file) {
  const std::optional<std::string> data = LabelDataPath(context, config_path);
  if (!data) return false;
  ITVelkSM& link = context.link;
  FailedCallReporter reporter(context.prompts, "VELKSM_TLB");
  CheckedGetters getters(link, reporter);
  ProfileEditor editor(*data);

  // The results of the Reads are not looked at: after a failed Read the getters fail, and the
  // operator decides through the reporter whether the run goes on.
  for (int n = 0; n < kLabelTexts; ++n) {
    int32_t result = 0;
    link.ClearText();
    link.ReadText(n + 1, kOleFalse, &result);
    editor.Write(kTextSection, Key("Text", n), getters.Text());
    // Comes after getters.Text() so that the text is the field last addressed and the font read is
    // its own.
    editor.Write(kTextSection, Key("Font", n), std::to_string(Font(link)));
  }

  // Remembered because it also decides what is reported as moved after the save.
  const bool shop_name = SwitchedOn(*data, kShopSection);
  if (shop_name) {
    int32_t result = 0;
    link.ClearShopName();
    link.ReadShopName(ShopNameNumber(label_file), kOleFalse, &result);
    for (int n = kFirstShopLine; n < kFirstShopLine + kNameLines; ++n) {
      link.set_LineNumber(n);
      editor.Write(kShopSection, Key("Name", n), getters.ShopName());
      editor.Write(kShopSection, "ShopLabel", std::to_string(getters.ShopLabel()));
      editor.Write(kShopSection, Key("Font", n), std::to_string(Font(link)));
    }
  }

  std::string error;
  // The results are set only after the file is saved; a failed save leaves them as they were and
  // raises the error flag.
  if (editor.Save(&error)) {
    context.result.label.texts_moved = kLabelTexts;
    context.result.label.shop_name_moved = shop_name;
    return true;
  }
  context.err << "Label data file not saved: " << error << "\n" << std::flush;
  context.flags.error_flag = 1;
  return false;
}

}  // namespace velk
