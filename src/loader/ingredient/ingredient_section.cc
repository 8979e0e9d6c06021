#include "loader/ingredient/ingredient_section.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "loader/frame/checked_getters.h"
#include "loader/frame/data_file.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/field_splitter.h"
#include "loader/frame/plu_label_designation.h"
#include "loader/frame/plu_record_values.h"
#include "loader/frame/read_back.h"
#include "loader/frame/section_frame.h"
#include "loader/frame/text_rules.h"
#include "loader/frame/transfer_outcome.h"
#include "loader/ingredient/ingredient_cutting.h"
#include "platform/code_page.h"
#include "platform/profile_file.h"
#include "scalelink/velksm_pipeline.h"

namespace velk {
namespace {

constexpr std::string_view kSection = kPluDataSection;

// The fields of a PLU record that survive the rewrite of its ingredient text.
struct KeptFields {
  std::array<std::string, kNameLines> names;
  std::string unit_price;
  int32_t label_format = 0;
  int32_t barcode_format = 0;
  std::string ean_data;
  int32_t mg_depart = 0;
  TOLEBOOL weighed = 0;
  std::string used_by_date;
};

class IngredientUpload {
 public:
  IngredientUpload(SectionContext& context, DataFile& file, char delimiter, bool time_print,
                   bool verify)
      : context_(context),
        link_(context.link),
        counts_(context.result.upload),
        reporter_(context.prompts, "VelkSM_TLB"),
        getters_(link_, reporter_),
        file_(file),
        delimiter_(delimiter),
        time_print_(time_print),
        verify_(verify) {}

  // The PLU number and size code of the current line, or nothing after reporting the line as
  // skipped.
  struct LineFields {
    int32_t number;
    int32_t size_code;
    std::string_view text;
    std::array<std::string_view, 3> fields;
  };
  std::optional<LineFields> Parse() {
    LineFields line;
    SplitFields(file_.line(), delimiter_, line.fields);
    std::optional<int32_t> number = file_.IntField(line.fields[0], 1, "PLU number");
    if (!number) return std::nullopt;
    std::optional<int32_t> size_code = file_.IntField(line.fields[1], 2, "size code");
    if (!size_code) return std::nullopt;
    line.number = *number;
    line.size_code = *size_code;
    line.text = line.fields[2];
    return line;
  }

  enum class AfterRead { kWrite, kSkipped, kEnd };
  // What the read of the line's PLU decides; for kWrite the link's current record is the one to
  // write, and `sent` what it holds.
  AfterRead Read(const LineFields& line, HRESULT status, int32_t result, SentPlu* sent) {
    const int32_t number = line.number;
    switch (ClassifyPluRead(status, result)) {
      case PluReadOutcome::kRead:
        break;
      case PluReadOutcome::kNoSuchPlu:
        file_.Skip("PLU " + std::to_string(number) + " is not in the scale");
        return AfterRead::kSkipped;
      case PluReadOutcome::kScaleFailed:
        // The scale is there but could not give this record: the PLU goes without its new
        // ingredients, the section counts as failed, and the next line may still land.
        if (file_.Report("reading PLU " + std::to_string(number) + " from the scale failed (" +
                         DescribeTransfer(status, result) + "); line skipped")) {
          counts_.AddFailed(file_.line_number(), number);
        }
        return AfterRead::kSkipped;
      case PluReadOutcome::kLinkFailed:
        if (file_.Report("reading PLU " + std::to_string(number) + " from the scale failed (" +
                         DescribeTransfer(status, result) + "); section ended")) {
          counts_.AddFailed(file_.line_number(), number);
        }
        return AfterRead::kEnd;
    }
    Keep();
    if (file_.halted()) return AfterRead::kEnd;
    if (line.text.empty()) NoteUnclosedText(line.fields, number);
    if (file_.halted()) return AfterRead::kEnd;
    const IngredientSize size = IngredientSizeFor(line.size_code);
    *sent = ToSend(IngredientLines(line.text, size), size.font);
    link_.ClearPLU();
    Restore(*sent);
    if (time_print_) {
      link_.set_TimePrint1(sent->time_print[0]);
      link_.set_TimePrint2(sent->time_print[1]);
    }
    if (!sent->used_by_date.empty()) link_.set_UsedByDate(sent->used_by_date);
    // The cut lines are never empty: the first empty one is where they end.
    for (int32_t n = 1; n <= kIngredientLines && !sent->ingredient[n - 1].empty(); ++n) {
      link_.set_LineNumber(n);
      link_.set_Font(sent->ingredient_font[n - 1]);
      link_.set_Ingredient(sent->ingredient[n - 1]);
    }
    return AfterRead::kWrite;
  }

  // Counts the write of line `line`, or names it and says that the section ends; true when the
  // scale took it.
  bool Written(int64_t line, int32_t number, HRESULT status, int32_t result) {
    if (!RecordWriteFailed(status, result)) {
      ++counts_.written;
      return true;
    }
    counts_.AddFailed(line, number);
    file_.Report(line, "writing PLU " + std::to_string(number) + " into the scale failed (" +
                           DescribeTransfer(status, result, TransferKind::kWrite) +
                           "); section ended");
    return false;
  }

  // Reads the line's PLU from the scale, keeps its fields and writes it back with the new
  // ingredient text: two round trips. A line that cannot be used is reported and skipped.
  // False when the section must end: the write failed, or the link could not ask the scale.
  bool Transfer() {
    std::optional<LineFields> line = Parse();
    if (!line) return true;
    int32_t result = 0;
    link_.ClearPLU();
    HRESULT status = link_.ReadPLU(line->number, kOleFalse, &result);
    SentPlu sent;
    switch (Read(*line, status, result, &sent)) {
      case AfterRead::kSkipped:
        return true;
      case AfterRead::kEnd:
        return false;
      case AfterRead::kWrite:
        break;
    }
    status = link_.WritePLU(line->number, &result);
    if (!Written(file_.line_number(), line->number, status, result)) return false;
    if (verify_) VerifyUploadedPlu(context_, file_, line->number, sent);
    return true;
  }

  FailedCallReporter& reporter() { return reporter_; }
  DataFile& file() { return file_; }
  char delimiter() const { return delimiter_; }

 private:
  // A text without its closing delimiter is lost by the field rules; the operator hears of it.
  // Both number fields ended with the delimiter, or they would not have converted.
  void NoteUnclosedText(const std::array<std::string_view, 3>& fields, int32_t number) {
    const std::string_view text = file_.line().substr(fields[0].size() + fields[1].size() + 2);
    if (text.empty() || text.find(delimiter_) != std::string_view::npos) return;
    file_.Report("the ingredient text has no closing " + QuoteFileText(std::string(1, delimiter_)) +
                 "; PLU " + std::to_string(number) + " gets no ingredient lines");
  }

  void Keep() {
    for (int32_t line = 1; line <= kNameLines; ++line) {
      link_.set_Font(kPluNameFont);
      link_.set_LineNumber(line);
      kept_.names[line - 1] = getters_.PLUName();
    }
    kept_.unit_price = std::string(Trim(getters_.UnitPrice()));
    kept_.label_format = getters_.LabelFormat1();
    kept_.barcode_format = getters_.BarcodeFormat();
    kept_.ean_data = getters_.EANData();
    kept_.mg_depart = getters_.MGDepart();
    kept_.weighed = getters_.Weighed();
    kept_.used_by_date = getters_.UsedByDate();
  }

  // The record to write: the kept fields (an empty name line or used-by date is not set), the
  // time texts when switched on, and the new ingredient lines; the rest as ClearPLU leaves it.
  SentPlu ToSend(const IngredientLines& lines, int32_t font) const {
    SentPlu sent;
    for (int32_t line = 0; line < kNameLines; ++line) {
      if (kept_.names[line].empty()) continue;
      sent.name[line] = Cp1251ToUtf16(kept_.names[line]);
      sent.name_font[line] = kPluNameFont;
    }
    sent.unit_price = Cp1251ToUtf16(kept_.unit_price);
    sent.label_format = kept_.label_format;
    sent.barcode_format = kept_.barcode_format;
    sent.ean_data = Cp1251ToUtf16(kept_.ean_data);
    sent.mg_depart = kept_.mg_depart;
    sent.weighed = kept_.weighed != 0;
    if (time_print_) sent.time_print = {kPluTimePrint1, kPluTimePrint2};
    sent.used_by_date = Cp1251ToUtf16(kept_.used_by_date);
    for (size_t i = 0; i < lines.lines().size(); ++i) {
      sent.ingredient[i] = Cp1251ToUtf16(lines.lines()[i]);
      sent.ingredient_font[i] = font;
    }
    return sent;
  }

  // Sets the kept fields on the cleared record; an empty name line is selected but not set.
  void Restore(const SentPlu& sent) {
    for (int32_t line = 1; line <= kNameLines; ++line) {
      link_.set_LineNumber(line);
      link_.set_Font(kPluNameFont);
      if (!sent.name[line - 1].empty()) link_.set_PLUName(sent.name[line - 1]);
    }
    link_.set_UnitPrice(sent.unit_price);
    link_.set_LabelFormat1(sent.label_format);
    link_.set_BarcodeFormat(sent.barcode_format);
    link_.set_EANData(sent.ean_data);
    link_.set_MGDepart(sent.mg_depart);
    link_.set_Weighed(ToOleBool(sent.weighed));
  }

  SectionContext& context_;
  ITVelkSM& link_;
  UploadResult& counts_;
  FailedCallReporter reporter_;
  CheckedGetters getters_;
  DataFile& file_;
  char delimiter_;
  bool time_print_;
  bool verify_;
  KeptFields kept_;
};

// The upload through the link's pipeline: the reads of the next lines go out ahead, up to half
// the window, and the writes stay in flight, while standard error, the counts and the end of the
// section are those of a line at a time. A read waits behind the write of an earlier line of the
// same PLU, so that it reads what that write stored.
class PipelinedIngredientUpload {
 public:
  PipelinedIngredientUpload(IngredientUpload& upload, ITVelkSMPipeline2& pipeline,
                            SectionContext& context)
      : upload_(upload), pipeline_(pipeline), context_(context), file_(upload.file()) {
    file_.set_settle([this](int64_t line) { return SettleBefore(line); });
    upload_.reporter().set_before_question([this] { return SettleBefore(file_.line_number()); });
  }
  ~PipelinedIngredientUpload() {
    file_.set_settle(nullptr);
    upload_.reporter().set_before_question(nullptr);
  }

  // Transfers the current line; false when the section ends (failed() then says whether an
  // earlier write failed).
  bool Line() {
    const int64_t line_number = file_.line_number();
    if (peeked_ > 0) --peeked_;
    std::optional<IngredientUpload::LineFields> line = upload_.Parse();
    if (failed_) return false;
    if (!line) return true;
    // Room for this line's write once its read is collected.
    while (!writes_.empty() && InFlight() >= Window()) {
      if (!CollectWrite()) return false;
    }
    if (ahead_.empty() || ahead_.front().line != line_number) {
      ahead_.push_front({line_number, line->number, kSOk, 0});
      unwritten_.insert(line->number);
      Send(ahead_.front());
    }
    ReadAhead();
    Ahead read = ahead_.front();
    ahead_.pop_front();
    HRESULT status = read.status;
    int32_t result = read.result;
    if (status >= 0) {
      int32_t number = 0;
      status = pipeline_.CollectRead(&number, &result);
      --reads_in_flight_;
    }
    SentPlu sent;
    const IngredientUpload::AfterRead after = upload_.Read(*line, status, result, &sent);
    if (failed_) return false;
    if (after != IngredientUpload::AfterRead::kWrite) {
      Unwritten(line->number);
      return after == IngredientUpload::AfterRead::kSkipped;
    }
    int32_t write_result = 0;
    status = pipeline_.SendWritePLU(line->number, &write_result);
    Unwritten(line->number);
    if (status < 0) {
      // Not sent: the writes before it are named first.
      if (!SettleBefore(line_number)) return false;
      if (!upload_.Written(line_number, line->number, status, write_result)) return Fail();
      return true;
    }
    writes_.push_back({line_number, line->number, context_.result.upload.lines});
    return true;
  }

  // Collects what is still in flight: the outcomes of the writes when the section goes on to its
  // end, nothing more when it ends at an earlier line. False when a write failed.
  bool Finish() {
    if (!failed_) SettleBefore(std::numeric_limits<int64_t>::max());
    int32_t number = 0;
    int32_t result = 0;
    while (!writes_.empty()) {
      pipeline_.CollectWrite(&number, &result);
      writes_.pop_front();
    }
    while (reads_in_flight_ > 0) {
      pipeline_.CollectRead(&number, &result);
      --reads_in_flight_;
    }
    return !failed_;
  }

 private:
  struct Ahead {
    int64_t line;
    int32_t number;
    HRESULT status;  // negative: the read could not be sent
    int32_t result;
  };
  struct Write {
    int64_t line;
    int32_t number;
    int64_t lines_read;  // the section's count of lines when the line was read
  };

  size_t Window() { return static_cast<size_t>(std::max<int32_t>(2, pipeline_.Window())); }
  size_t InFlight() const { return reads_in_flight_ + writes_.size(); }

  void Send(Ahead& read) {
    read.status = pipeline_.SendReadPLU(read.number, &read.result);
    if (read.status >= 0) ++reads_in_flight_;
  }

  // Sends the reads of the lines after the current one, up to half the window, stopping at a
  // line whose PLU an earlier line still has to write.
  void ReadAhead() {
    while (reads_in_flight_ < Window() / 2 && InFlight() < Window()) {
      std::string_view text;
      int64_t line_number = 0;
      if (!file_.Peek(peeked_ + 1, &text, &line_number)) return;
      std::array<std::string_view, 3> fields;
      SplitFields(text, upload_.delimiter(), fields);
      const std::optional<int32_t> number = TextToInt(fields[0]);
      if (number && TextToInt(fields[1]) && unwritten_.count(*number) > 0) return;
      ++peeked_;
      // A line that is skipped needs no read.
      if (!number || !TextToInt(fields[1])) continue;
      ahead_.push_back({line_number, *number, kSOk, 0});
      unwritten_.insert(*number);
      Send(ahead_.back());
      if (ahead_.back().status < 0) return;
    }
  }

  void Unwritten(int32_t number) {
    if (auto it = unwritten_.find(number); it != unwritten_.end()) unwritten_.erase(it);
  }

  // Collects the oldest write; false when it failed and the section ends.
  bool CollectWrite() {
    const Write write = writes_.front();
    writes_.pop_front();
    int32_t number = 0;
    int32_t result = 0;
    const HRESULT status = pipeline_.CollectWrite(&number, &result);
    if (upload_.Written(write.line, write.number, status, result)) return true;
    // A line at a time would have read no further.
    context_.result.upload.lines = write.lines_read;
    return Fail();
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  // Collects the writes of the lines before `line`; false once one of them failed.
  bool SettleBefore(int64_t line) {
    if (failed_) return false;
    while (!writes_.empty() && writes_.front().line < line) {
      if (!CollectWrite()) return false;
    }
    return true;
  }

  IngredientUpload& upload_;
  ITVelkSMPipeline2& pipeline_;
  SectionContext& context_;
  DataFile& file_;
  std::deque<Ahead> ahead_;           // the lines after the current one whose reads are sent
  std::deque<Write> writes_;          // the writes in flight, oldest first
  std::multiset<int32_t> unwritten_;  // PLUs of lines read ahead whose writes are not sent
  size_t reads_in_flight_ = 0;
  size_t peeked_ = 0;  // lines after the current one looked at by ReadAhead
  bool failed_ = false;
};

// The link's pipeline, when it has one and Verify is off: a read-back needs the link to itself.
ITVelkSMPipeline2* IngredientPipeline(SectionContext& context, bool verify) {
  void* pipeline = nullptr;
  if (verify || context.link.QueryInterface(IID_ITVelkSMPipeline2, &pipeline) != kSOk) {
    return nullptr;
  }
  return static_cast<ITVelkSMPipeline2*>(pipeline);
}

}  // namespace

void IngredientSection(SectionContext& context) {
  if (!BeginSection(context, kIngredientNames)) return;
  const std::filesystem::path config = ConfigPath(context);

  // Only the verdict matters here: the records keep the label format the scale holds. A short
  // value that names no label format is accepted.
  PluLabelVerdict verdict =
      JudgePluLabelDesignation(
          Trim(ReadProfileString(context.files, config, kSection, "Label Format", "17")))
          .verdict;
  if (verdict == PluLabelVerdict::kIncorrectFormat || verdict == PluLabelVerdict::kInvalid) {
    RefuseLabelDesignation(context, verdict);
    return;
  }

  bool time_print = ReadProfileInt(context.files, config, kSection, "Time Print", 0) != 0;
  std::string file_name =
      ReadProfileString(context.files, config, kSection, "IngredFile", "Ingred.txt");
  char delimiter =
      FieldDelimiter(ReadProfileString(context.files, config, kSection, "Delimiter", ";"));

  const bool verify = ReadVerify(context, kSection, &context.result.upload.verify);

  DataFile file(context, file_name, kIngredientFilePiece);
  if (!OpenDataFile(context, file)) return;
  IngredientUpload upload(context, file, delimiter, time_print, verify);
  bool ended = false;
  if (ITVelkSMPipeline2* pipeline = IngredientPipeline(context, verify)) {
    PipelinedIngredientUpload pipelined(upload, *pipeline, context);
    while (file.Next()) {
      ++context.result.upload.lines;
      if (!pipelined.Line()) {
        ended = true;
        break;
      }
    }
    // A write still in flight may fail, and end the section at its line.
    if (!pipelined.Finish() || file.halted()) ended = true;
  } else {
    while (file.Next()) {
      ++context.result.upload.lines;
      if (!upload.Transfer()) {
        ended = true;
        break;
      }
    }
  }
  if (ended) {
    file.Close();
    context.flags.error_flag = 1;
    context.prompts.ShowMessage("Ошибка записи информации в весы! Проверьте данные!");
    return;
  }
  file.Close();
  NoteSkippedLines(context, file);
  if (context.result.upload.failed > 0) context.flags.error_flag = 1;
  context.out << kIngredientNames.end_line << std::flush;
}

}  // namespace velk
