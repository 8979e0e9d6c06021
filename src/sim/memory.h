// What the simulated scale remembers, and which record numbers its tables take.
#ifndef VELKCONS_SIM_MEMORY_H_
#define VELKCONS_SIM_MEMORY_H_

#include <cstdint>
#include <map>
#include <vector>

#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk::sim {

struct Memory {
  std::map<int32_t, PluRecord> plus;
  std::map<int32_t, LabelLayout> label_formats;
  std::map<int32_t, TextRecord> texts;
  std::map<int32_t, ShopNameRecord> shop_names;
  // By PLU number. The statuses are not kept: the scale works them out when it hands a record
  // out.
  std::map<int32_t, TotalsRecord> totals;
  // Every command code received, oldest first.
  std::vector<int32_t> commands;

  friend bool operator==(const Memory&, const Memory&) = default;
};

// PLU numbers count from 1, so that 0 can start a totals download.
inline bool IsPluNumber(int32_t number) { return number >= 1; }
inline bool IsLabelFormatNumber(int32_t number) { return number >= 0; }
// The scale holds the label texts 1 to 20.
inline bool IsTextNumber(int32_t number) { return number >= 1 && number <= kLabelTexts; }
inline bool IsShopNameNumber(int32_t number) { return number >= 1; }

}  // namespace velk::sim

#endif  // VELKCONS_SIM_MEMORY_H_
