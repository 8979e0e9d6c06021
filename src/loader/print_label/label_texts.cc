#include "loader/print_label/label_texts.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "loader/frame/checked_getters.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/read_back.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "scalelink/velksm_pipeline.h"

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

// The link's pipeline, when it has one.
ITVelkSMPipeline2* Pipeline(ITVelkSM& link) {
  void* pipeline = nullptr;
  if (link.QueryInterface(IID_ITVelkSMPipeline2, &pipeline) != kSOk) return nullptr;
  return static_cast<ITVelkSMPipeline2*>(pipeline);
}

// The writes of the label texts and the shop name, sent together through the link's pipeline
// when it has one: each result reaches `done` and `scale_result` in the order written, as one
// write at a time gives them, so that the last write decides.
class RecordWrites {
 public:
  using Done = std::function<void(int32_t result)>;

  RecordWrites(ITVelkSM& link, int32_t* scale_result)
      : link_(link), pipeline_(Pipeline(link)), scale_result_(scale_result) {}
  ~RecordWrites() { Finish(); }

  // Writes the link's current label text, or shop-name record, as record `number`.
  void Write(bool text, int32_t number, Done done) {
    if (pipeline_ == nullptr) {
      text ? link_.WriteText(number, scale_result_) : link_.WriteShopName(number, scale_result_);
      done(*scale_result_);
      return;
    }
    while (!in_flight_.empty() && in_flight_.size() >= static_cast<size_t>(pipeline_->Window())) {
      CollectOldest();
    }
    int32_t result = 0;
    const HRESULT status = text ? pipeline_->SendWriteText(number, &result)
                                : pipeline_->SendWriteShopName(number, &result);
    if (status >= 0) {
      in_flight_.push_back(std::move(done));
      return;
    }
    // Not sent: its result comes after those of the writes before it.
    Finish();
    *scale_result_ = result;
    done(result);
  }

  void Finish() {
    while (!in_flight_.empty()) CollectOldest();
  }

 private:
  void CollectOldest() {
    int32_t number = 0;
    pipeline_->CollectWrite(&number, scale_result_);
    Done done = std::move(in_flight_.front());
    in_flight_.pop_front();
    done(*scale_result_);
  }

  ITVelkSM& link_;
  ITVelkSMPipeline2* pipeline_;
  int32_t* scale_result_;
  std::deque<Done> in_flight_;
};

// The reads of a Read, sent ahead through the link's pipeline when it has one. Each record
// reaches the current record of its kind only when its turn comes, as one read at a time.
class RecordReads {
 public:
  struct Record {
    bool text;
    int32_t number;
  };

  RecordReads(ITVelkSM& link, std::vector<Record> records)
      : link_(link), pipeline_(Pipeline(link)), records_(std::move(records)) {}
  ~RecordReads() {
    int32_t number = 0;
    int32_t result = 0;
    while (pipeline_ != nullptr && collected_ < sent_) {
      pipeline_->CollectRead(&number, &result);
      ++collected_;
    }
  }

  // Reads the next record into the link's current record of its kind; its result, like that of
  // ReadText and ReadShopName, is not looked at.
  void Next() {
    const Record& record = records_[collected_];
    int32_t result = 0;
    if (pipeline_ == nullptr) {
      ++collected_;
      record.text ? link_.ReadText(record.number, kOleFalse, &result)
                  : link_.ReadShopName(record.number, kOleFalse, &result);
      return;
    }
    SendAhead();
    int32_t number = 0;
    if (collected_ < sent_) {
      pipeline_->CollectRead(&number, &result);
    } else {
      // The link could not send it: read alone, it fails as the link fails now.
      record.text ? link_.ReadText(record.number, kOleFalse, &result)
                  : link_.ReadShopName(record.number, kOleFalse, &result);
      sent_ = collected_ + 1;
    }
    ++collected_;
  }

 private:
  void SendAhead() {
    while (sent_ < records_.size() &&
           sent_ - collected_ < static_cast<size_t>(std::max<int32_t>(1, pipeline_->Window()))) {
      const Record& record = records_[sent_];
      int32_t result = 0;
      const HRESULT status = record.text ? pipeline_->SendReadText(record.number, &result)
                                         : pipeline_->SendReadShopName(record.number, &result);
      if (status < 0) return;
      ++sent_;
    }
  }

  ITVelkSM& link_;
  ITVelkSMPipeline2* pipeline_;
  std::vector<Record> records_;
  size_t sent_ = 0;
  size_t collected_ = 0;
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
  RecordWrites writes(link, scale_result);
  LabelResult& moved = context.result.label;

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
      writes.Write(true, record.number, [&moved](int32_t result) {
        if (result == 0) ++moved.texts_moved;
      });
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
    writes.Write(false, record.number,
                 [&moved](int32_t result) { moved.shop_name_moved = result == 0; });
  }
  writes.Finish();
}

bool ReadLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                    const std::filesystem::path& label_file, ProfileEditor& editor) {
  ITVelkSM& link = context.link;
  FileSystem& files = context.files;
  FailedCallReporter reporter(context.prompts, "VELKSM_TLB");
  CheckedGetters getters(link, reporter);

  // The results of the Reads are not looked at: after a failed Read the getters fail, and the
  // operator decides through the reporter whether the run goes on.
  const bool shop_name = SwitchedOn(files, data_file, kShopSection);
  std::vector<RecordReads::Record> records;
  for (int n = 0; n < kLabelTexts; ++n) records.push_back({true, n + 1});
  if (shop_name) records.push_back({false, ShopNameNumber(files, label_file)});
  RecordReads reads(link, std::move(records));
  for (int n = 0; n < kLabelTexts; ++n) {
    link.ClearText();
    reads.Next();
    editor.Write(kTextSection, Key("Text", n), getters.Text());
    editor.Write(kTextSection, Key("Font", n), std::to_string(Font(link)));
  }

  if (shop_name) {
    link.ClearShopName();
    reads.Next();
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
