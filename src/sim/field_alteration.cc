/*
 * Turns a field's name into an enumerator, tells which write operation carries that field, and
 * changes it inside a request. The names come from one table; AlterField picks the member and
 * leaves the change to the Alter overload for its type, except for the flag, which it negates
 * itself. The changed value always differs from the one sent, which a read-back comparison relies
 * on.
 */
#include "sim/field_alteration.h"

#include <cstdint>
#include <string>
#include <utility>

namespace velk::sim {
namespace {

// The enumeration and this table must grow together: a field without an entry here cannot be found
// by name.
constexpr std::pair<std::string_view, AlterableField> kNames[] = {
    {"name", AlterableField::kName},
    {"name_font", AlterableField::kNameFont},
    {"unit_price", AlterableField::kUnitPrice},
    {"weighed", AlterableField::kWeighed},
    {"used_by_date", AlterableField::kUsedByDate},
    {"mg_depart", AlterableField::kMgDepart},
    {"label_format", AlterableField::kLabelFormat},
    {"barcode_format", AlterableField::kBarcodeFormat},
    {"ean_data", AlterableField::kEanData},
    {"time_print", AlterableField::kTimePrint},
    {"ingredient", AlterableField::kIngredient},
    {"ingredient_font", AlterableField::kIngredientFont},
    {"text", AlterableField::kText},
    {"text_font", AlterableField::kTextFont},
    {"shop_name", AlterableField::kShopName},
    {"shop_font", AlterableField::kShopFont},
    {"layout", AlterableField::kLayout},
};

// Keeps the length, so that the altered text is as valid as the one sent.
void Alter(std::u16string& text) {
  if (text.empty()) {
    text.push_back(u'~');
  } else {
    // A text that already starts with "~" gets "#" instead, since writing "~" again would leave it
    // unchanged.
    text[0] = text[0] == u'~' ? u'#' : u'~';
  }
}

// Flipping the bit changes the number by one without overflow, even at the ends of the range: 4
// becomes 5 and 5 becomes 4.
void Alter(int32_t& number) { number ^= 1; }

}  // namespace

std::optional<AlterableField> AlterableFieldNamed(std::string_view name) {
  for (const auto& [spelling, field] : kNames) {
    if (name == spelling) return field;
  }
  return std::nullopt;
}

protocol::Op WriteOf(AlterableField field) {
  switch (field) {
    case AlterableField::kText:
    case AlterableField::kTextFont:
      return protocol::Op::kWriteText;
    case AlterableField::kShopName:
    case AlterableField::kShopFont:
      return protocol::Op::kWriteShopName;
    case AlterableField::kLayout:
      return protocol::Op::kWriteLabelFormat;
    // Covers the PLU fields; a new field of another record must get its own case above, or it is
    // taken for part of a PLU write.
    default:
      return protocol::Op::kWritePlu;
  }
}

void AlterField(AlterableField field, protocol::Request* request) {
  // Bound whatever the field is, but used only by the PLU cases; the others reach into the
  // request's other members.
  PluRecord& plu = request->plu;
  switch (field) {
    case AlterableField::kName:
      return Alter(plu.name[0]);
    case AlterableField::kNameFont:
      return Alter(plu.name_font[0]);
    case AlterableField::kUnitPrice:
      return Alter(plu.unit_price);
    case AlterableField::kWeighed:
      plu.weighed = !plu.weighed;
      return;
    case AlterableField::kUsedByDate:
      return Alter(plu.used_by_date);
    case AlterableField::kMgDepart:
      return Alter(plu.mg_depart);
    case AlterableField::kLabelFormat:
      return Alter(plu.label_format);
    case AlterableField::kBarcodeFormat:
      return Alter(plu.barcode_format);
    case AlterableField::kEanData:
      return Alter(plu.ean_data);
    case AlterableField::kTimePrint:
      return Alter(plu.time_print[0]);
    case AlterableField::kIngredient:
      return Alter(plu.ingredient[0]);
    case AlterableField::kIngredientFont:
      return Alter(plu.ingredient_font[0]);
    case AlterableField::kText:
      return Alter(request->text.text);
    case AlterableField::kTextFont:
      return Alter(request->text.font);
    case AlterableField::kShopName:
      return Alter(request->shop_name.name[0]);
    case AlterableField::kShopFont:
      return Alter(request->shop_name.font[0]);
    case AlterableField::kLayout:
      return Alter(request->layout[0]);
  }
}

}  // namespace velk::sim
