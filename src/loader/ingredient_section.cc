/*
 * Rewrites the ingredient text of PLU records, one for each usable line of the ingredient file,
 * and carries the kept fields over by reading the record before writing it. IngredientSection
 * settles the options from the configuration, opens the file and calls Transfer per line until the
 * file ends or Transfer returns false. Transfer saves the fields in kept_, clears the link's
 * record, fills it again and writes it. All setters and getters work on that one record, so the
 * order of the link calls matters.
 */
#include "loader/ingredient_section.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loader/checked_getters.h"
#include "loader/failed_call_reporter.h"
#include "loader/field_splitter.h"
#include "loader/ingredient_cutting.h"
#include "loader/label_designation.h"
#include "loader/plu_record_values.h"
#include "loader/scale_results.h"
#include "loader/section_data_file.h"
#include "loader/section_frame.h"
#include "loader/text_rules.h"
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
  IngredientUpload(SectionContext& context, SectionDataFile& file, char delimiter, bool time_print)
      : link_(context.link),
        reporter_(context.prompts, "VelkSM_TLB"),
        getters_(link_, reporter_),
        file_(file),
        delimiter_(delimiter),
        time_print_(time_print) {}

  // Reads the line's PLU from the scale, keeps its fields and writes it back with the new
  // ingredient text: two round trips. A line that cannot be used is reported and skipped.
  // False when the section must end: the write failed, or the scale could not be asked.
  bool Transfer() {
    std::array<std::string_view, 3> fields;
    SplitFields(file_.line(), delimiter_, fields);
    std::optional<int32_t> number = file_.IntField(fields[0], 1, "PLU number");
    // Both number fields are checked before the first link call, so a line that does not convert
    // costs no round trip and leaves the scale untouched.
    if (!number) return true;
    std::optional<int32_t> size_code = file_.IntField(fields[1], 2, "size code");
    if (!size_code) return true;

    int32_t result = 0;
    link_.ClearPLU();
    HRESULT status = link_.ReadPLU(*number, kOleFalse, &result);
    // A PLU the scale does not have concerns this line alone and the file goes on; a failed read
    // ends the section.
    switch (ClassifyPluRead(status, result)) {
      case PluReadOutcome::kRead:
        break;
      case PluReadOutcome::kNoSuchPlu:
        file_.Report("PLU " + std::to_string(*number) + " is not in the scale; line skipped");
        return true;
      case PluReadOutcome::kFailed:
        file_.Report("reading PLU " + std::to_string(*number) + " from the scale failed (" +
                     DescribeTransfer(status, result) + "); section ended");
        return false;
    }
    // The order is fixed: Keep reads the record that ReadPLU filled, ClearPLU wipes it, and
    // Restore sets the saved fields again. Clearing first would write back empty fields. Whatever
    // Keep does not save goes to the scale as ClearPLU leaves it.
    Keep();
    link_.ClearPLU();
    Restore();
    if (time_print_) {
      link_.set_TimePrint1(kPluTimePrint1);
      link_.set_TimePrint2(kPluTimePrint2);
    }
    if (!kept_.used_by_date.empty()) link_.set_UsedByDate(Cp1251ToUtf16(kept_.used_by_date));

    IngredientSize size = IngredientSizeFor(*size_code);
    // Held in a named object so that the lines the loop walks over stay alive until it ends.
    const IngredientLines lines(fields[2], size);
    int32_t line_number = 1;
    for (std::string_view line : lines.lines()) {
      // Lines are numbered from 1 in the order they were cut, so three lines fill 1, 2 and 3.
      // Number and font are set before the text they apply to.
      link_.set_LineNumber(line_number++);
      link_.set_Font(size.font);
      link_.set_Ingredient(Cp1251ToUtf16(line));
    }
    status = link_.WritePLU(*number, &result);
    if (!RecordWriteFailed(status, result)) return true;
    file_.Report("writing PLU " + std::to_string(*number) + " into the scale failed (" +
                 DescribeTransfer(status, result) + "); section ended");
    return false;
  }

 private:
  // Overwrites every member of kept_, so nothing of the previous line's PLU carries over into this
  // one. The texts stay in code page 1251 here and become UTF-16 only when they are set.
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

  // Sets the kept fields on the cleared record; an empty name line is selected but not set.
  void Restore() {
    for (int32_t line = 1; line <= kNameLines; ++line) {
      link_.set_LineNumber(line);
      link_.set_Font(kPluNameFont);
      const std::string& name = kept_.names[line - 1];
      if (!name.empty()) link_.set_PLUName(Cp1251ToUtf16(name));
    }
    link_.set_UnitPrice(Cp1251ToUtf16(kept_.unit_price));
    link_.set_LabelFormat1(kept_.label_format);
    link_.set_BarcodeFormat(kept_.barcode_format);
    link_.set_EANData(Cp1251ToUtf16(kept_.ean_data));
    link_.set_MGDepart(kept_.mg_depart);
    // Reduces the stored value to true or false first, so -1 and 1 are both sent as the same OLE
    // true.
    link_.set_Weighed(ToOleBool(kept_.weighed != 0));
  }

  ITVelkSM& link_;
  // Must stay declared after link_ and before getters_: members are built in declaration order,
  // and getters_ is constructed from both.
  FailedCallReporter reporter_;
  CheckedGetters getters_;
  SectionDataFile& file_;
  char delimiter_;
  bool time_print_;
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
  // Only these two verdicts refuse the section. PluDataSection is stricter and accepts kNumber
  // alone, because it writes the configured format into the records.
  if (verdict == PluLabelVerdict::kIncorrectFormat || verdict == PluLabelVerdict::kInvalid) {
    RefuseLabelDesignation(context, verdict);
    return;
  }

  // Off when the key is missing; a value other than 0 switches it on, so 2 works like 1.
  bool time_print = ReadProfileInt(context.files, config, kSection, "Time Print", 0) != 0;
  std::string file_name =
      ReadProfileString(context.files, config, kSection, "IngredFile", "Ingred.txt");
  char delimiter =
      FieldDelimiter(ReadProfileString(context.files, config, kSection, "Delimiter", ";"));

  SectionDataFile file(context, file_name, kIngredientFilePiece);
  if (!OpenDataFile(context, file)) return;
  IngredientUpload upload(context, file, delimiter, time_print);
  // Next must succeed before each Transfer, which takes its input from the file's current line.
  while (file.Next()) {
    if (upload.Transfer()) continue;
    file.Close();
    context.flags.error_flag = 1;
    context.prompts.ShowMessage("Ошибка записи информации в весы! Проверьте данные!");
    return;
  }
  file.Close();
  NoteSkippedLines(context, file);
  context.out << kIngredientNames.end_line << std::flush;
}

}  // namespace velk
