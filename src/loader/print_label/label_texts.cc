#include "loader/print_label/label_texts.h"

#include "loader/frame/checked_getters.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/read_back.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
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

bool SwitchedOn(FileSystem& files, const std::filesystem::path& path, std::string_view section) {
  return ReadProfileString(files, path, section, "DoIt", "No") == "Yes";
}

int32_t ShopNameNumber(FileSystem& files, const std::filesystem::path& label_file) {
  return ReadProfileInt(files, label_file, kShopSection, "ShopNameNumber", 1);
}

// The font of the field last addressed; 0 when the link delivers none.
int32_t Font(ITVelkSM& link) {
  int32_t font = 0;
  if (link.get_Font(&font) < 0) return 0;
  return font;
}

}  // namespace

std::filesystem::path LabelDataPath(SectionContext& context,
                                    const std::filesystem::path& config_path) {
  return JoinWorkPath(context.work_dir, ReadProfileString(context.files, config_path, "LabelFormat",
                                                          "LabelDataFile", "Label.dat"));
}

void WriteLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                     const std::filesystem::path& label_file, int32_t* scale_result,
                     SentLabel* sent) {
  ITVelkSM& link = context.link;
  FileSystem& files = context.files;

  if (SwitchedOn(files, data_file, kTextSection)) {
    for (int n = 0; n < kLabelTexts; ++n) {
      const std::string text =
          ReadProfileString(files, data_file, kTextSection, Key("Text", n), "");
      link.ClearText();
      if (text.empty()) continue;
      const int32_t font = ReadProfileInt(files, data_file, kTextSection, Key("Font", n), 0);
      const SentText& record = sent->texts.emplace_back(SentText{n + 1, Cp1251ToUtf16(text), font});
      link.set_LineNumber(1);
      link.set_Font(font);
      link.set_Text(record.text);
      link.set_TextLabel(0);
      link.WriteText(record.number, scale_result);
      if (*scale_result == 0) ++context.result.label.texts_moved;
    }
  }

  const bool shop_name = SwitchedOn(files, data_file, kShopSection);
  if (shop_name) {
    SentShopName& record = sent->shop_name.emplace();
    record.number = ShopNameNumber(files, label_file);
    link.ClearShopName();
    for (int n = kFirstShopLine; n < kFirstShopLine + kNameLines; ++n) {
      const std::string name =
          ReadProfileString(files, data_file, kShopSection, Key("Name", n), "");
      if (name.empty()) continue;
      const int32_t font = ReadProfileInt(files, data_file, kShopSection, Key("Font", n), 0);
      record.names[n - kFirstShopLine] = Cp1251ToUtf16(name);
      record.fonts[n - kFirstShopLine] = font;
      link.set_LineNumber(n);
      link.set_Font(font);
      link.set_ShopName(*record.names[n - kFirstShopLine]);
    }
    link.set_ShopLabel(0);
    // An empty record is written too: the scale's old shop name is then replaced by blanks.
    link.WriteShopName(record.number, scale_result);
    context.result.label.shop_name_moved = *scale_result == 0;
  }
}

bool ReadLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                    const std::filesystem::path& label_file, ProfileEditor& editor) {
  ITVelkSM& link = context.link;
  FileSystem& files = context.files;
  FailedCallReporter reporter(context.prompts, "VELKSM_TLB");
  CheckedGetters getters(link, reporter);

  // The results of the Reads are not looked at: after a failed Read the getters fail, and the
  // operator decides through the reporter whether the run goes on.
  for (int n = 0; n < kLabelTexts; ++n) {
    int32_t result = 0;
    link.ClearText();
    link.ReadText(n + 1, kOleFalse, &result);
    editor.Write(kTextSection, Key("Text", n), getters.Text());
    editor.Write(kTextSection, Key("Font", n), std::to_string(Font(link)));
  }

  const bool shop_name = SwitchedOn(files, data_file, kShopSection);
  if (shop_name) {
    int32_t result = 0;
    link.ClearShopName();
    link.ReadShopName(ShopNameNumber(files, label_file), kOleFalse, &result);
    for (int n = kFirstShopLine; n < kFirstShopLine + kNameLines; ++n) {
      link.set_LineNumber(n);
      editor.Write(kShopSection, Key("Name", n), getters.ShopName());
      editor.Write(kShopSection, "ShopLabel", std::to_string(getters.ShopLabel()));
      editor.Write(kShopSection, Key("Font", n), std::to_string(Font(link)));
    }
  }
  return shop_name;
}

}  // namespace velk
