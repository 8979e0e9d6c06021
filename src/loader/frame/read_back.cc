/*
 * Reads records back from the scale and lists the fields that differ from what was sent. A read
 * loads the link's current record, the TakeCurrent functions copy it out through the getters, and
 * the Compare functions feed sent and held values to a FieldComparison, which keeps the unequal
 * pairs as printable text. The link holds one current record of each kind and one line number
 * shared by the multi-line fields, so a record has to be taken before the next read of its kind
 * replaces it.
 */
#include "loader/frame/read_back.h"

#include <iterator>
#include <utility>

#include "loader/frame/data_file.h"
#include "loader/frame/transfer_outcome.h"
#include "platform/code_page.h"

namespace velk {
namespace {

// The getter's status is not looked at. The value starts empty, and in GetNumber at 0, which is
// what the caller gets when the getter writes nothing.
std::u16string GetText(HRESULT (ITVelkSM::*getter)(std::u16string*), ITVelkSM& link) {
  std::u16string value;
  (link.*getter)(&value);
  return value;
}

int32_t GetNumber(HRESULT (ITVelkSM::*getter)(int32_t*), ITVelkSM& link) {
  int32_t value = 0;
  (link.*getter)(&value);
  return value;
}

// Every line of a multi-line PLU field with its font, as the getters give them.
template <size_t N>
void TakeLines(ITVelkSM& link, std::array<std::u16string, N>& texts, std::array<int32_t, N>& fonts,
               HRESULT (ITVelkSM::*getter)(std::u16string*)) {
  for (size_t i = 0; i < N; ++i) {
    link.set_LineNumber(static_cast<int32_t>(i + 1));
    texts[i] = GetText(getter, link);
    fonts[i] = GetNumber(&ITVelkSM::get_Font, link);
  }
}

// "name line 2" and "font of name line 2" for every line of a multi-line field.
template <size_t N>
void CompareLines(FieldComparison& compare, const std::string& field,
                  const std::array<std::u16string, N>& sent_texts,
                  const std::array<int32_t, N>& sent_fonts,
                  const std::array<std::u16string, N>& held_texts,
                  const std::array<int32_t, N>& held_fonts) {
  for (size_t i = 0; i < N; ++i) {
    const std::string which = field + " " + std::to_string(i + 1);
    compare.Text(which, sent_texts[i], held_texts[i]);
    compare.Number("font of " + which, sent_fonts[i], held_fonts[i]);
  }
}

}  // namespace

void FieldComparison::Text(std::string field, const std::u16string& sent,
                           const std::u16string& read_back) {
  // Compared as UTF-16, before any conversion. The code page serves the message alone, so two
  // texts that differ just in characters it cannot tell apart still count as a mismatch, even if
  // both print alike.
  if (sent == read_back) return;
  mismatches_.push_back({std::move(field), QuoteFileText(Utf16ToCp1251(sent)),
                         QuoteFileText(Utf16ToCp1251(read_back))});
}

void FieldComparison::Number(std::string field, int64_t sent, int64_t read_back) {
  if (sent == read_back) return;
  mismatches_.push_back({std::move(field), std::to_string(sent), std::to_string(read_back)});
}

PluRecord TakeCurrentPlu(ITVelkSM& link) {
  PluRecord held;
  TakeLines(link, held.name, held.name_font, &ITVelkSM::get_PLUName);
  held.unit_price = GetText(&ITVelkSM::get_UnitPrice, link);
  TOLEBOOL weighed = kOleFalse;
  link.get_Weighed(&weighed);
  // Any value other than kOleFalse counts as weighed, so the comparison does not depend on which
  // number the link uses for true.
  held.weighed = weighed != kOleFalse;
  held.used_by_date = GetText(&ITVelkSM::get_UsedByDate, link);
  held.label_format = GetNumber(&ITVelkSM::get_LabelFormat1, link);
  held.barcode_format = GetNumber(&ITVelkSM::get_BarcodeFormat, link);
  held.ean_data = GetText(&ITVelkSM::get_EANData, link);
  held.mg_depart = GetNumber(&ITVelkSM::get_MGDepart, link);
  held.time_print[0] = GetText(&ITVelkSM::get_TimePrint1, link);
  held.time_print[1] = GetText(&ITVelkSM::get_TimePrint2, link);
  TakeLines(link, held.ingredient, held.ingredient_font, &ITVelkSM::get_Ingredient);
  return held;
}

TextRecord TakeCurrentText(ITVelkSM& link) {
  TextRecord held;
  // The line number stays where the last user left it, for example on the last ingredient line
  // after TakeCurrentPlu, so it is set again here.
  link.set_LineNumber(1);
  held.text = GetText(&ITVelkSM::get_Text, link);
  held.font = GetNumber(&ITVelkSM::get_Font, link);
  held.label = GetNumber(&ITVelkSM::get_TextLabel, link);
  return held;
}

ShopNameRecord TakeCurrentShopName(ITVelkSM& link) {
  ShopNameRecord held;
  for (int line = 0; line < kNameLines; ++line) {
    link.set_LineNumber(line + 1);
    held.name[line] = GetText(&ITVelkSM::get_ShopName, link);
    held.font[line] = GetNumber(&ITVelkSM::get_Font, link);
  }
  held.label = GetNumber(&ITVelkSM::get_ShopLabel, link);
  return held;
}

std::vector<FieldMismatch> ComparePlu(const PluRecord& sent, const PluRecord& held) {
  FieldComparison compare;
  CompareLines(compare, "name line", sent.name, sent.name_font, held.name, held.name_font);
  compare.Text("unit price", sent.unit_price, held.unit_price);
  compare.Number("weighed", sent.weighed ? 1 : 0, held.weighed ? 1 : 0);
  compare.Text("used-by date", sent.used_by_date, held.used_by_date);
  compare.Number("label format", sent.label_format, held.label_format);
  compare.Number("barcode format", sent.barcode_format, held.barcode_format);
  compare.Text("barcode data", sent.ean_data, held.ean_data);
  compare.Number("MG department", sent.mg_depart, held.mg_depart);
  compare.Text("time text 1", sent.time_print[0], held.time_print[0]);
  compare.Text("time text 2", sent.time_print[1], held.time_print[1]);
  CompareLines(compare, "ingredient line", sent.ingredient, sent.ingredient_font, held.ingredient,
               held.ingredient_font);
  return compare.Take();
}

std::vector<FieldMismatch> CompareText(const TextRecord& sent, const TextRecord& held,
                                       const std::string& record) {
  auto of = [&](const std::string& field) {
    return record.empty() ? field : field + " of " + record;
  };
  FieldComparison compare;
  compare.Text(record.empty() ? "text" : record, sent.text, held.text);
  compare.Number(of("font"), sent.font, held.font);
  compare.Number(of("label"), sent.label, held.label);
  return compare.Take();
}

std::vector<FieldMismatch> CompareShopName(const ShopNameRecord& sent, const ShopNameRecord& held,
                                           const std::string& line_name,
                                           const std::array<bool, kNameLines>& compared) {
  FieldComparison compare;
  for (int line = 0; line < kNameLines; ++line) {
    // A line that is not marked is skipped with its font, whatever the scale holds there. The
    // label below is compared in any case.
    if (!compared[line]) continue;
    const std::string which = line_name + " " + std::to_string(line + 1);
    compare.Text(which, sent.name[line], held.name[line]);
    compare.Number("font of " + which, sent.font[line], held.font[line]);
  }
  compare.Number("shop label", sent.label, held.label);
  return compare.Take();
}

std::vector<FieldMismatch> CompareLayout(const LabelLayout& sent, const LabelLayout& held) {
  FieldComparison compare;
  for (size_t i = 0; i < sent.size(); ++i) {
    compare.Number("layout value " + std::to_string(i + 1), sent[i], held[i]);
  }
  return compare.Take();
}

ReadBack ReadBackPlu(ITVelkSM& link, StreamDiagnostics* reasons, int32_t number,
                     const SentPlu& sent) {
  ReadBack back;
  int32_t result = 0;
  // Empties the current record first. Otherwise a field that the read leaves untouched could still
  // hold the value set for the write and compare as equal. Afterwards the link's record is the one
  // read back, no longer the one sent.
  link.ClearPLU();
  const HRESULT status = link.ReadPLU(number, kOleFalse, &result);
  if (ClassifyPluRead(status, result) != PluReadOutcome::kRead) {
    back.why_not = DescribeTransfer(reasons, status, result, TransferKind::kRead);
    return back;
  }
  back.read = true;
  back.mismatches = ComparePlu(sent, TakeCurrentPlu(link));
  return back;
}

ReadBack ReadBackLabel(ITVelkSM& link, StreamDiagnostics* reasons, int32_t label_number,
                       const SentLabel& sent, int64_t* records) {
  ReadBack back;
  *records = 0;
  // True when the read failed, with the reason already stored. Both figures must be good: a status
  // of 0 with a result of -4 is a failure, and so is a negative status with a result of 0.
  auto failed = [&](const std::string& what, HRESULT status, int32_t result) {
    if (status >= 0 && result == 0) return false;
    back.why_not = what + ": " + DescribeTransfer(reasons, status, result, TransferKind::kRead);
    return true;
  };
  LabelLayout layout{};
  int32_t result = 0;
  HRESULT status = link.ReadLabelFormat(label_number, &layout, kOleFalse, &result);
  if (failed("layout", status, result)) return back;
  ++*records;
  // Kept apart from `back` until every read has succeeded. If the layout and the first text are
  // read and the second text fails, the caller gets *records = 2, read = false and no mismatches,
  // even if some were found.
  std::vector<FieldMismatch> mismatches = CompareLayout(sent.layout, layout);
  auto add = [&](std::vector<FieldMismatch> more) {
    mismatches.insert(mismatches.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
  };
  for (const SentText& text : sent.texts) {
    const std::string which = "text " + std::to_string(text.number);
    link.ClearText();
    status = link.ReadText(text.number, kOleFalse, &result);
    if (failed(which, status, result)) return back;
    ++*records;
    // SentText carries no label, so 0 is the expected one, and a text held with any other label is
    // reported.
    add(CompareText({text.text, text.font, 0}, TakeCurrentText(link), which));
  }
  if (const std::optional<SentShopName>& shop = sent.shop_name) {
    link.ClearShopName();
    status = link.ReadShopName(shop->number, kOleFalse, &result);
    if (failed("shop name", status, result)) return back;
    ++*records;
    ShopNameRecord sent_shop;
    std::array<bool, kNameLines> compared{};
    for (int line = 0; line < kNameLines; ++line) {
      compared[line] = shop->names[line].has_value();
      sent_shop.name[line] = shop->names[line].value_or(u"");
      sent_shop.font[line] = shop->fonts[line];
    }
    add(CompareShopName(sent_shop, TakeCurrentShopName(link), "shop name line", compared));
  }
  back.read = true;
  back.mismatches = std::move(mismatches);
  return back;
}

std::string DescribeMismatch(const FieldMismatch& mismatch) {
  return mismatch.field + ": sent " + mismatch.sent + ", read back " + mismatch.read_back;
}

// `verified` counts records and `mismatches` mostly fields: a PLU read back with three differing
// fields adds 1 and 3, one that matches adds 1 and 0, and one that cannot be read adds 0 and 1.
// Mismatches can therefore exceed the records verified. Nothing is returned, so the caller learns
// the outcome from these counts.
void VerifyUploadedPlu(SectionContext& context, DataFile& file, int32_t number,
                       const SentPlu& sent) {
  VerifyResult& verify = context.result.upload.verify;
  const ReadBack back = ReadBackPlu(context.link, context.diagnostics, number, sent);
  const std::string plu = "PLU " + std::to_string(number);
  if (!back.read) {
    ++verify.mismatches;
    file.Report(plu + " could not be read back (" + back.why_not + ")");
    return;
  }
  ++verify.verified;
  for (const FieldMismatch& mismatch : back.mismatches) {
    ++verify.mismatches;
    file.Report(plu + " reads back other than written: " + DescribeMismatch(mismatch));
  }
}

}  // namespace velk
