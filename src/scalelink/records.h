// The records a scale keeps, as the link holds them between a Read and the getters, or between
// the setters and a Write. The codec and the simulator move the same structures.
#ifndef VELKCONS_SCALELINK_RECORDS_H_
#define VELKCONS_SCALELINK_RECORDS_H_

#include <array>
#include <cstdint>
#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {

struct PluRecord {
  std::array<std::u16string, kNameLines> name;
  std::array<int32_t, kNameLines> name_font{};
  std::u16string unit_price;
  bool weighed = false;
  std::u16string used_by_date;
  int32_t mg_depart = 0;
  int32_t label_format = 0;
  int32_t barcode_format = 0;
  std::u16string ean_data;
  std::array<std::u16string, 2> time_print;
  std::array<std::u16string, kIngredientLines> ingredient;
  std::array<int32_t, kIngredientLines> ingredient_font{};

  friend bool operator==(const PluRecord&, const PluRecord&) = default;
};

struct TextRecord {
  std::u16string text;
  int32_t font = 0;
  int32_t label = 0;

  friend bool operator==(const TextRecord&, const TextRecord&) = default;
};

struct ShopNameRecord {
  std::array<std::u16string, kNameLines> name;
  std::array<int32_t, kNameLines> font{};
  int32_t label = 0;

  friend bool operator==(const ShopNameRecord&, const ShopNameRecord&) = default;
};

// The totals of one PLU. Each value carries the status that get_PLUTotalValue returns for it:
// negative = unreadable; for (4, 4), positive = more PLUs follow, 0 = this is the last one.
struct TotalsRecord {
  int32_t plu = 0;
  std::u16string ean;
  std::u16string mg;
  std::array<std::array<std::u16string, kTotalsRows>, kTotalsRows> values;
  std::array<std::array<int32_t, kTotalsRows>, kTotalsRows> status{};
  std::u16string date;

  friend bool operator==(const TotalsRecord&, const TotalsRecord&) = default;
};

// Text bounds of the fields, in UTF-16 code units. Longer texts are refused by the codec.
constexpr size_t kMaxFieldText = 1024;

}  // namespace velk

#endif  // VELKCONS_SCALELINK_RECORDS_H_
