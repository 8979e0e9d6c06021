// What a scale remembers, and which record numbers its tables take. The simulator keeps it in
// its database, the tests' fake scale in memory; both answer reads by the same rules:
// - a number outside its table is kResultBadNumber;
// - a PLU or a label format that was never written is kResultNoSuchRecord;
// - texts and shop names that were never written read as empty records.
#ifndef VELKCONS_SCALELINK_SCALE_MEMORY_H_
#define VELKCONS_SCALELINK_SCALE_MEMORY_H_

#include <cstdint>
#include <map>
#include <vector>

#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

struct ScaleMemory {
  std::map<int32_t, PluRecord> plus;
  std::map<int32_t, LabelLayout> label_formats;
  std::map<int32_t, TextRecord> texts;
  std::map<int32_t, ShopNameRecord> shop_names;
  // By PLU number. The statuses are not kept: the scale works them out when it hands a record
  // out.
  std::map<int32_t, TotalsRecord> totals;
  // Every command code received, oldest first.
  std::vector<int32_t> commands;

  friend bool operator==(const ScaleMemory&, const ScaleMemory&) = default;
};

// PLU numbers count from 1, so that 0 can start a totals download.
inline bool IsPluNumber(int32_t number) { return number >= 1; }
inline bool IsLabelFormatNumber(int32_t number) { return number >= 0; }
// The scale holds the label texts 1 to 20.
inline bool IsTextNumber(int32_t number) { return number >= 1 && number <= kLabelTexts; }
inline bool IsShopNameNumber(int32_t number) { return number >= 1; }

}  // namespace velk

#endif  // VELKCONS_SCALELINK_SCALE_MEMORY_H_
