#include "loader/print_label/label_texts.h"

#include <utility>
#include <vector>

#include "loader/frame/checked_getters.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/in_flight_window.h"
#include "loader/frame/read_back.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/profile_editor.h"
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

// The reads of a Read, sent ahead through the link's pipeline when it has one. Each record
// reaches the current record of its kind only when its turn comes, as one read at a time.
class RecordReads {
 public:
  RecordReads(ITVelkSM& link, std::vector<InFlightEntry> records)
      : window_(link, InFlightWindow::Reach::kRecords), records_(std::move(records)) {}

  // Reads the next record into the link's current record of its kind; its result, like that of
  // ReadText and ReadShopName, is not looked at.
  void Next() {
    const InFlightEntry& record = records_[collected_++];
    if (!window_.pipelined()) {
      window_.Call(record);
      return;
    }
    SendAhead();
    if (window_.reads_in_flight() > 0) {
      window_.CollectRead();
    } else {
      // The link could not send it: read alone, it fails as the link fails now.
      window_.Call(record);
      sent_ = collected_;
    }
  }

 private:
  void SendAhead() {
    while (sent_ < records_.size() && window_.reads_in_flight() < window_.window()) {
      int32_t result = 0;
      if (window_.Send(records_[sent_], &result) < 0) return;
      ++sent_;
    }
  }

  InFlightWindow window_;
  std::vector<InFlightEntry> records_;
  size_t sent_ = 0;       // the first of records_ not yet sent
  size_t collected_ = 0;  // the first of records_ not yet read
};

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
  LabelResult& moved = context.result.label;
  // The writes go ahead through the link's pipeline when it has one; each result reaches
  // `scale_result` and the counts in the order written, so that the last write decides.
  InFlightWindow writes(link, InFlightWindow::Reach::kRecords);
  writes.set_judge([scale_result, &moved](const InFlightAnswer& write) {
    *scale_result = write.result;
    if (write.entry.kind == InFlightKind::kWriteText) {
      if (write.result == 0) ++moved.texts_moved;
    } else {
      moved.shop_name_moved = write.result == 0;
    }
  });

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
      writes.Write({InFlightKind::kWriteText, record.number});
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
    writes.Write({InFlightKind::kWriteShopName, record.number});
  }
  writes.Drain();
}

bool ReadLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                    const std::filesystem::path& label_file, ProfileEditor& editor) {
  ITVelkSM& link = context.link;
  FileSystem& files = context.files;
  FailedCallReporter reporter(context.prompts, "VELKSM_TLB", context.flags);
  CheckedGetters getters(link, reporter);

  // The results of the Reads are not looked at: after a failed Read the getters fail, and the
  // operator decides through the reporter whether the run goes on.
  const bool shop_name = SwitchedOn(files, data_file, kShopSection);
  std::vector<InFlightEntry> records;
  for (int n = 0; n < kLabelTexts; ++n) records.push_back({InFlightKind::kReadText, n + 1});
  if (shop_name) {
    records.push_back({InFlightKind::kReadShopName, ShopNameNumber(files, label_file)});
  }
  RecordReads reads(link, std::move(records));
  for (int n = 0; n < kLabelTexts; ++n) {
    link.ClearText();
    reads.Next();
    editor.Write(kTextSection, Key("Text", n), getters.Text());
    if (reporter.ended()) return shop_name;
    editor.Write(kTextSection, Key("Font", n), std::to_string(Font(link)));
  }

  if (shop_name) {
    link.ClearShopName();
    reads.Next();
    for (int n = kFirstShopLine; n < kFirstShopLine + kNameLines; ++n) {
      link.set_LineNumber(n);
      editor.Write(kShopSection, Key("Name", n), getters.ShopName());
      editor.Write(kShopSection, "ShopLabel", std::to_string(getters.ShopLabel()));
      if (reporter.ended()) return shop_name;
      editor.Write(kShopSection, Key("Font", n), std::to_string(Font(link)));
    }
  }
  return shop_name;
}

}  // namespace velk
