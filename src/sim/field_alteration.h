// The fields that the simulator's Alter fault (`--fault Alter:N=FIELD`) stores altered, so that
// a loader's read-back check can be rehearsed: the write is acknowledged, but what the scale
// keeps differs from what it was sent in that one field.
//
// The field names are those of `velkscale dump`: of a PLU record, `text` and `text_font` of a
// label text, `shop_name` and `shop_font` of a shop name, and `layout` of a label format. A text
// field gets its first character replaced (an empty one becomes "~"), a number its lowest bit
// flipped, `weighed` turned over; of the lines of a PLU's name or ingredient, and of the layout,
// the first is altered.
#ifndef VELKCONS_SIM_FIELD_ALTERATION_H_
#define VELKCONS_SIM_FIELD_ALTERATION_H_

#include <optional>
#include <string_view>

#include "scalelink/protocol.h"

namespace velk::sim {

enum class AlterableField {
  kName,
  kNameFont,
  kUnitPrice,
  kWeighed,
  kUsedByDate,
  kMgDepart,
  kLabelFormat,
  kBarcodeFormat,
  kEanData,
  kTimePrint,
  kIngredient,
  kIngredientFont,
  kText,
  kTextFont,
  kShopName,
  kShopFont,
  kLayout,
};

std::optional<AlterableField> AlterableFieldNamed(std::string_view name);

// The write that stores records holding `field`.
protocol::Op WriteOf(AlterableField field);

// Alters `field` in the record that `request` (a write of WriteOf(field)) carries.
void AlterField(AlterableField field, protocol::Request* request);

}  // namespace velk::sim

#endif  // VELKCONS_SIM_FIELD_ALTERATION_H_
