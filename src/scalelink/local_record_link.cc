/*
 * Keeps the records in memory and answers every getter from them, with a flag for each kind that
 * tells whether its content may be read. Plain fields go straight through the Get helpers. Fields
 * that can carry a font also note themselves as the last addressed one, and the multi-line ones
 * turn the selected line into an index first. The selected line and the waiting font are shared by
 * all kinds of record, so clearing or loading a PLU, text or shop name resets them for the others
 * as well.
 */
#include "scalelink/local_record_link.h"

namespace velk {

namespace {

// Empties the caller's string when the record was not delivered, so that text from an earlier call
// is not taken for an answer. Strings choose this overload over the template below, which could
// not zero them.
HRESULT Get(bool delivered, const std::u16string& field, std::u16string* value) {
  if (value == nullptr) return kEPointer;
  if (!delivered) {
    value->clear();
    return kVelkNotDelivered;
  }
  *value = field;
  return kSOk;
}

// The field and the caller's variable may differ in type, as with a bool read into a TOLEBOOL,
// hence the cast.
template <typename T, typename U>
HRESULT Get(bool delivered, const T& field, U* value) {
  if (value == nullptr) return kEPointer;
  if (!delivered) {
    *value = 0;
    return kVelkNotDelivered;
  }
  *value = static_cast<U>(field);
  return kSOk;
}

}  // namespace

int LocalRecordLink::LineIndex(int lines) const {
  return line_ >= 1 && line_ <= lines ? line_ - 1 : -1;
}

// Only the fields that have a font come here. Setting a price in between therefore does not change
// what get_Font answers for.
void LocalRecordLink::Address(Field field) { last_field_ = field; }

// An emptied record counts as delivered, so getters work again after a failed Read. Dropping the
// waiting font keeps it from reaching the first text of the new record.
HRESULT LocalRecordLink::ClearPLU() {
  plu_ = PluRecord{};
  plu_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
  Address(Field::kPluName);
  return kSOk;
}

HRESULT LocalRecordLink::ClearText() {
  text_ = TextRecord{};
  text_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
  Address(Field::kText);
  return kSOk;
}

HRESULT LocalRecordLink::ClearShopName() {
  shop_name_ = ShopNameRecord{};
  shop_name_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
  Address(Field::kShopName);
  return kSOk;
}

// The line is stored even when it is refused. A later access to a multi-line field then fails too,
// instead of quietly using the line selected before. A line accepted here is checked again against
// the field's own number of lines.
HRESULT LocalRecordLink::set_LineNumber(int32_t line) {
  line_ = line;
  return line >= 1 && line <= kIngredientLines ? kSOk : kVelkBadIndex;
}

HRESULT LocalRecordLink::get_UnitPrice(std::u16string* value) {
  return Get(plu_delivered_, plu_.unit_price, value);
}
// Like the other setters, this leaves the delivered flag alone: after a failed Read the getter
// keeps failing until a Clear or a successful load.
HRESULT LocalRecordLink::set_UnitPrice(const std::u16string& value) {
  plu_.unit_price = value;
  return kSOk;
}
HRESULT LocalRecordLink::get_EANData(std::u16string* value) {
  return Get(plu_delivered_, plu_.ean_data, value);
}
HRESULT LocalRecordLink::set_EANData(const std::u16string& value) {
  plu_.ean_data = value;
  return kSOk;
}
HRESULT LocalRecordLink::get_UsedByDate(std::u16string* value) {
  return Get(plu_delivered_, plu_.used_by_date, value);
}
HRESULT LocalRecordLink::set_UsedByDate(const std::u16string& value) {
  plu_.used_by_date = value;
  return kSOk;
}

template <size_t N>
HRESULT LocalRecordLink::GetLine(Field field, bool delivered,
                                 const std::array<std::u16string, N>& lines,
                                 std::u16string* value) {
  // Addressed before the line is checked, so even a getter that fails decides which field get_Font
  // looks at next.
  Address(field);
  int index = LineIndex(static_cast<int>(N));
  if (index < 0) {
    if (value != nullptr) value->clear();
    return kVelkBadIndex;
  }
  return Get(delivered, lines[index], value);
}

HRESULT LocalRecordLink::get_PLUName(std::u16string* value) {
  return GetLine(Field::kPluName, plu_delivered_, plu_.name, value);
}

HRESULT LocalRecordLink::set_PLUName(const std::u16string& value) {
  Address(Field::kPluName);
  int index = LineIndex(kNameLines);
  // Returning here keeps the waiting font, which then goes to the next text setter that succeeds.
  if (index < 0) return kVelkBadIndex;
  plu_.name[index] = value;
  // Without a waiting font the line keeps the font it already has; new text alone does not reset
  // it.
  if (font_pending_) plu_.name_font[index] = pending_font_;
  font_pending_ = false;
  return kSOk;
}

HRESULT LocalRecordLink::get_Weighed(TOLEBOOL* value) {
  if (value == nullptr) return kEPointer;
  HRESULT status = Get(plu_delivered_, plu_.weighed, value);
  // Get has stored true as 1, so a success is written again in the form ToOleBool gives.
  if (status == kSOk) *value = ToOleBool(plu_.weighed);
  return status;
}
HRESULT LocalRecordLink::set_Weighed(TOLEBOOL value) {
  // Every nonzero value counts as true, so 1 and -1 mean the same.
  plu_.weighed = value != 0;
  return kSOk;
}
HRESULT LocalRecordLink::get_MGDepart(int32_t* value) {
  return Get(plu_delivered_, plu_.mg_depart, value);
}
HRESULT LocalRecordLink::set_MGDepart(int32_t value) {
  plu_.mg_depart = value;
  return kSOk;
}
HRESULT LocalRecordLink::get_LabelFormat1(int32_t* value) {
  return Get(plu_delivered_, plu_.label_format, value);
}
HRESULT LocalRecordLink::set_LabelFormat1(int32_t value) {
  plu_.label_format = value;
  return kSOk;
}
HRESULT LocalRecordLink::get_BarcodeFormat(int32_t* value) {
  return Get(plu_delivered_, plu_.barcode_format, value);
}
HRESULT LocalRecordLink::set_BarcodeFormat(int32_t value) {
  plu_.barcode_format = value;
  return kSOk;
}
HRESULT LocalRecordLink::set_TimePrint1(const std::u16string& value) {
  plu_.time_print[0] = value;
  return kSOk;
}
HRESULT LocalRecordLink::set_TimePrint2(const std::u16string& value) {
  plu_.time_print[1] = value;
  return kSOk;
}

// Works as set_PLUName does, on the ingredient's own lines and fonts.
HRESULT LocalRecordLink::set_Ingredient(const std::u16string& value) {
  Address(Field::kIngredient);
  int index = LineIndex(kIngredientLines);
  if (index < 0) return kVelkBadIndex;
  plu_.ingredient[index] = value;
  if (font_pending_) plu_.ingredient_font[index] = pending_font_;
  font_pending_ = false;
  return kSOk;
}

HRESULT LocalRecordLink::get_TimePrint1(std::u16string* value) {
  return Get(plu_delivered_, plu_.time_print[0], value);
}
HRESULT LocalRecordLink::get_TimePrint2(std::u16string* value) {
  return Get(plu_delivered_, plu_.time_print[1], value);
}

HRESULT LocalRecordLink::get_Ingredient(std::u16string* value) {
  return GetLine(Field::kIngredient, plu_delivered_, plu_.ingredient, value);
}

// Reads the stored fonts, not one still waiting from set_Font. The value is zeroed first, so that
// it is 0 on each failing path.
HRESULT LocalRecordLink::get_Font(int32_t* value) {
  if (value == nullptr) return kEPointer;
  *value = 0;
  switch (last_field_) {
    case Field::kPluName:
      if (LineIndex(kNameLines) < 0) return kVelkBadIndex;
      return Get(plu_delivered_, plu_.name_font[LineIndex(kNameLines)], value);
    case Field::kIngredient:
      if (LineIndex(kIngredientLines) < 0) return kVelkBadIndex;
      return Get(plu_delivered_, plu_.ingredient_font[LineIndex(kIngredientLines)], value);
    case Field::kText:
      // Label text has one font for the whole record, so the selected line plays no part.
      return Get(text_delivered_, text_.font, value);
    case Field::kShopName:
      if (LineIndex(kNameLines) < 0) return kVelkBadIndex;
      return Get(shop_name_delivered_, shop_name_.font[LineIndex(kNameLines)], value);
    // Reached only while no field with a font has been addressed and no Clear has run.
    case Field::kNone:
      break;
  }
  return kVelkNotDelivered;
}

// Nothing is written to a record yet. A second call before a text setter replaces the first font.
HRESULT LocalRecordLink::set_Font(int32_t value) {
  font_pending_ = true;
  pending_font_ = value;
  return kSOk;
}

HRESULT LocalRecordLink::get_Text(std::u16string* value) {
  Address(Field::kText);
  return Get(text_delivered_, text_.text, value);
}

// Takes the waiting font whatever line is selected, as the text is a single field.
HRESULT LocalRecordLink::set_Text(const std::u16string& value) {
  Address(Field::kText);
  text_.text = value;
  if (font_pending_) text_.font = pending_font_;
  font_pending_ = false;
  return kSOk;
}

HRESULT LocalRecordLink::get_TextLabel(int32_t* value) {
  return Get(text_delivered_, text_.label, value);
}
HRESULT LocalRecordLink::set_TextLabel(int32_t value) {
  text_.label = value;
  return kSOk;
}

HRESULT LocalRecordLink::get_ShopName(std::u16string* value) {
  return GetLine(Field::kShopName, shop_name_delivered_, shop_name_.name, value);
}

HRESULT LocalRecordLink::set_ShopName(const std::u16string& value) {
  Address(Field::kShopName);
  int index = LineIndex(kNameLines);
  if (index < 0) return kVelkBadIndex;
  shop_name_.name[index] = value;
  if (font_pending_) shop_name_.font[index] = pending_font_;
  font_pending_ = false;
  return kSOk;
}

HRESULT LocalRecordLink::get_ShopLabel(int32_t* value) {
  return Get(shop_name_delivered_, shop_name_.label, value);
}
HRESULT LocalRecordLink::set_ShopLabel(int32_t value) {
  shop_name_.label = value;
  return kSOk;
}

HRESULT LocalRecordLink::get_PLUTotalEAN(std::u16string* value) {
  return Get(totals_delivered_, totals_.ean, value);
}
HRESULT LocalRecordLink::get_PLUTotalMG(std::u16string* value) {
  return Get(totals_delivered_, totals_.mg, value);
}
HRESULT LocalRecordLink::get_PLUTotalDate(std::u16string* value) {
  return Get(totals_delivered_, totals_.date, value);
}

// Each value carries a status of its own, which is returned in place of kSOk. The text is handed
// over even when that status is negative, while a bad index or undelivered totals leave it empty.
HRESULT LocalRecordLink::get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) {
  if (value == nullptr) return kEPointer;
  value->clear();
  if (i < 0 || i >= kTotalsRows || j < 0 || j >= kTotalsRows) return kVelkBadIndex;
  HRESULT status = Get(totals_delivered_, totals_.values[i][j], value);
  return status == kSOk ? totals_.status[i][j] : status;
}

uint32_t LocalRecordLink::AddRef() { return ++references_; }

// The count starts at 1 for the creator, so the last Release deletes the link, which must have
// been made with new. The result is copied first because the member is gone after the delete.
uint32_t LocalRecordLink::Release() {
  uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

void LocalRecordLink::LoadPlu(const PluRecord& record) {
  plu_ = record;
  plu_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
}

void LocalRecordLink::LoadText(const TextRecord& record) {
  text_ = record;
  text_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
}

void LocalRecordLink::LoadShopName(const ShopNameRecord& record) {
  shop_name_ = record;
  shop_name_delivered_ = true;
  line_ = 1;
  font_pending_ = false;
}

// Totals have no lines or fonts, so the selected line and a waiting font survive.
void LocalRecordLink::LoadTotals(const TotalsRecord& record) {
  totals_ = record;
  totals_delivered_ = true;
}

// The record is emptied along with its flag, so that a later Write does not send what an earlier
// Read left behind.
void LocalRecordLink::Undelivered(Kind kind) {
  switch (kind) {
    case Kind::kPlu:
      plu_ = PluRecord{};
      plu_delivered_ = false;
      break;
    case Kind::kText:
      text_ = TextRecord{};
      text_delivered_ = false;
      break;
    case Kind::kShopName:
      shop_name_ = ShopNameRecord{};
      shop_name_delivered_ = false;
      break;
    case Kind::kTotals:
      totals_ = TotalsRecord{};
      totals_delivered_ = false;
      break;
  }
}

}  // namespace velk
