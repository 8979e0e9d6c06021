#include "loader/ingredient/ingredient_section.h"

#include <array>
#include <cstdint>
#include <optional>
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

  // Reads the line's PLU from the scale, keeps its fields and writes it back with the new
  // ingredient text: two round trips. A line that cannot be used is reported and skipped.
  // False when the section must end: the write failed, or the link could not ask the scale.
  bool Transfer() {
    std::array<std::string_view, 3> fields;
    SplitFields(file_.line(), delimiter_, fields);
    std::optional<int32_t> number = file_.IntField(fields[0], 1, "PLU number");
    if (!number) return true;
    std::optional<int32_t> size_code = file_.IntField(fields[1], 2, "size code");
    if (!size_code) return true;

    int32_t result = 0;
    link_.ClearPLU();
    HRESULT status = link_.ReadPLU(*number, kOleFalse, &result);
    switch (ClassifyPluRead(status, result)) {
      case PluReadOutcome::kRead:
        break;
      case PluReadOutcome::kNoSuchPlu:
        file_.Skip("PLU " + std::to_string(*number) + " is not in the scale");
        return true;
      case PluReadOutcome::kScaleFailed:
        // The scale is there but could not give this record: the PLU goes without its new
        // ingredients, the section counts as failed, and the next line may still land.
        counts_.AddFailed(file_.line_number(), *number);
        file_.Report("reading PLU " + std::to_string(*number) + " from the scale failed (" +
                     DescribeTransfer(status, result) + "); line skipped");
        return true;
      case PluReadOutcome::kLinkFailed:
        counts_.AddFailed(file_.line_number(), *number);
        file_.Report("reading PLU " + std::to_string(*number) + " from the scale failed (" +
                     DescribeTransfer(status, result) + "); section ended");
        return false;
    }
    Keep();
    if (fields[2].empty()) NoteUnclosedText(fields, *number);
    const IngredientSize size = IngredientSizeFor(*size_code);
    const SentPlu sent = ToSend(IngredientLines(fields[2], size), size.font);
    link_.ClearPLU();
    Restore(sent);
    if (time_print_) {
      link_.set_TimePrint1(sent.time_print[0]);
      link_.set_TimePrint2(sent.time_print[1]);
    }
    if (!sent.used_by_date.empty()) link_.set_UsedByDate(sent.used_by_date);
    // The cut lines are never empty: the first empty one is where they end.
    for (int32_t line = 1; line <= kIngredientLines && !sent.ingredient[line - 1].empty(); ++line) {
      link_.set_LineNumber(line);
      link_.set_Font(sent.ingredient_font[line - 1]);
      link_.set_Ingredient(sent.ingredient[line - 1]);
    }
    status = link_.WritePLU(*number, &result);
    if (!RecordWriteFailed(status, result)) {
      ++counts_.written;
      if (verify_) VerifyUploadedPlu(context_, file_, *number, sent);
      return true;
    }
    counts_.AddFailed(file_.line_number(), *number);
    file_.Report("writing PLU " + std::to_string(*number) + " into the scale failed (" +
                 DescribeTransfer(status, result, TransferKind::kWrite) + "); section ended");
    return false;
  }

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
  while (file.Next()) {
    ++context.result.upload.lines;
    if (upload.Transfer()) continue;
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
