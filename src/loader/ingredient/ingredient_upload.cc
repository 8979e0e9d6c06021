/*
 * Replaces the ingredient text of one PLU per file line by reading the record, clearing it and
 * writing it back whole. Transfer runs the sequence: Parse takes the current line, ReadPLU fills
 * the link's one current record, Read copies that record out and sets the new one, WritePLU sends
 * it and Written judges the outcome. Since reading and writing share that record, what must
 * survive has to be in kept_ before ClearPLU, and the setters have to run between ClearPLU and
 * WritePLU. Parse, Read and Written start no transfer themselves, so their caller decides when the
 * two round trips happen.
 */
#include "loader/ingredient/ingredient_upload.h"

#include "loader/frame/field_splitter.h"
#include "loader/frame/plu_record_values.h"
#include "loader/frame/text_rules.h"
#include "loader/frame/transfer_outcome.h"
#include "platform/code_page.h"

namespace velk {

// The fields are views, not copies, so they must not outlive the text they were cut from. With ';'
// as delimiter, "7;2;Flour;" gives number 7, size code 2 and the text "Flour".
IngredientUpload::SplitLine IngredientUpload::Split(std::string_view text) const {
  SplitLine split;
  SplitFields(text, delimiter_, split.fields);
  split.number = TextToInt(split.fields[0]);
  split.size_code = TextToInt(split.fields[1]);
  return split;
}

// Split has already decided whether the line converts; IntField is called only for its report, so
// its result is dropped. If both numbers are bad, just the first is named.
std::optional<IngredientUpload::LineFields> IngredientUpload::Parse() {
  const SplitLine split = Split(file_.line());
  // IntField names the field that does not convert, and counts the line as skipped.
  if (!split.number) {
    file_.IntField(split.fields[0], 1, "PLU number");
    return std::nullopt;
  }
  if (!split.size_code) {
    file_.IntField(split.fields[1], 2, "size code");
    return std::nullopt;
  }
  return LineFields{*split.number, *split.size_code, split.fields[2], split.fields};
}

// Expects the link to hold the outcome of ReadPLU. `sent` is filled on the way to kWrite and left
// untouched on the other returns.
IngredientUpload::AfterRead IngredientUpload::Read(const LineFields& line, HRESULT status,
                                                   int32_t result, SentPlu* sent) {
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
                       DescribeTransfer(context_.diagnostics, status, result) +
                       "); line skipped")) {
        // Counting depends here on what Report returns, unlike in Written, which counts first and
        // ignores it.
        counts_.AddFailed(file_.line_number(), number);
      }
      return AfterRead::kSkipped;
    case PluReadOutcome::kLinkFailed:
      if (file_.Report("reading PLU " + std::to_string(number) + " from the scale failed (" +
                       DescribeTransfer(context_.diagnostics, status, result) +
                       "); section ended")) {
        counts_.AddFailed(file_.line_number(), number);
      }
      return AfterRead::kEnd;
  }
  // Has to come before ClearPLU below, which wipes the record these fields are read from.
  Keep();
  // Keep may have stopped halfway, and kept_ is not reset between lines: going on could write the
  // previous PLU's price or barcode into this one.
  if (reporter_.ended() || file_.halted()) return AfterRead::kEnd;
  if (line.text.empty()) NoteUnclosedText(line.fields, number);
  // Asked again because the report just made may itself have halted the file.
  if (file_.halted()) return AfterRead::kEnd;
  const IngredientSize size = IngredientSizeFor(line.size_code);
  *sent = ToSend(IngredientLines(line.text, size), size.font);
  // Without this, a record that had five ingredient lines and now gets two would keep its old
  // lines three to five.
  link_.ClearPLU();
  Restore(*sent);
  if (time_print_) {
    link_.set_TimePrint1(sent->time_print[0]);
    link_.set_TimePrint2(sent->time_print[1]);
  }
  if (!sent->used_by_date.empty()) link_.set_UsedByDate(sent->used_by_date);
  // The cut lines are never empty: the first empty one is where they end.
  for (int32_t n = 1; n <= kIngredientLines && !sent->ingredient[n - 1].empty(); ++n) {
    // The line number and font must be selected before the text they apply to. The link counts
    // lines from 1, the arrays from 0.
    link_.set_LineNumber(n);
    link_.set_Font(sent->ingredient_font[n - 1]);
    link_.set_Ingredient(sent->ingredient[n - 1]);
  }
  return AfterRead::kWrite;
}

// The line is a parameter rather than file_.line_number(), so a write is still reported under its
// own line when the file has been read further in the meantime.
bool IngredientUpload::Written(int64_t line, int32_t number, HRESULT status, int32_t result) {
  if (!RecordWriteFailed(status, result)) {
    ++counts_.written;
    return true;
  }
  counts_.AddFailed(line, number);
  file_.Report(line,
               "writing PLU " + std::to_string(number) + " into the scale failed (" +
                   DescribeTransfer(context_.diagnostics, status, result, TransferKind::kWrite) +
                   "); section ended");
  return false;
}

bool IngredientUpload::Transfer() {
  std::optional<LineFields> line = Parse();
  // An unusable line has been reported by Parse; true lets the section go on to the next one.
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
  // Sends whatever the link's current record holds, so no call that changes it may come between
  // Read and here.
  status = link_.WritePLU(line->number, &result);
  if (!Written(file_.line_number(), line->number, status, result)) return false;
  // Runs only for a record the scale took, and its outcome does not end the section.
  if (verify_) VerifyUploadedPlu(context_, file_, line->number, sent);
  return true;
}

void IngredientUpload::NoteUnclosedText(const std::array<std::string_view, 3>& fields,
                                        int32_t number) {
  // Skips both numbers and their two delimiters: for "7;2;Flour" that is 1 + 1 + 2 = 4, leaving
  // "Flour", which is reported. "7;2;" leaves nothing and "7;2;;" leaves a delimiter, so both
  // count as a deliberately empty text.
  const std::string_view text = file_.line().substr(fields[0].size() + fields[1].size() + 2);
  if (text.empty() || text.find(delimiter_) != std::string_view::npos) return;
  file_.Report("the ingredient text has no closing " + QuoteFileText(std::string(1, delimiter_)) +
               "; PLU " + std::to_string(number) + " gets no ingredient lines");
}

void IngredientUpload::Keep() {
  for (int32_t line = 1; line <= kNameLines; ++line) {
    // Font and line number choose which name line the getter returns, so both are set anew on each
    // pass.
    link_.set_Font(kPluNameFont);
    link_.set_LineNumber(line);
    kept_.names[line - 1] = getters_.PLUName();
    if (reporter_.ended()) return;
  }
  kept_.unit_price = std::string(Trim(getters_.UnitPrice()));
  kept_.label_format = getters_.LabelFormat1();
  kept_.barcode_format = getters_.BarcodeFormat();
  kept_.ean_data = getters_.EANData();
  kept_.mg_depart = getters_.MGDepart();
  kept_.weighed = getters_.Weighed();
  kept_.used_by_date = getters_.UsedByDate();
}

SentPlu IngredientUpload::ToSend(const IngredientLines& lines, int32_t font) const {
  SentPlu sent;
  for (int32_t line = 0; line < kNameLines; ++line) {
    // A skipped name keeps its empty default, by which Restore knows not to set it.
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
  // Slots past the last cut line stay empty, and that ends the setter loop in Read.
  for (size_t i = 0; i < lines.lines().size(); ++i) {
    sent.ingredient[i] = Cp1251ToUtf16(lines.lines()[i]);
    sent.ingredient_font[i] = font;
  }
  return sent;
}

// Expects a cleared record. Time texts, used-by date and ingredient lines are not set here; Read
// adds them afterwards.
void IngredientUpload::Restore(const SentPlu& sent) {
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

}  // namespace velk
