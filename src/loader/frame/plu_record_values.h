// What both uploads, PLUData and Ingredient, put into every PLU record they write.
#ifndef VELKCONS_LOADER_FRAME_PLU_RECORD_VALUES_H_
#define VELKCONS_LOADER_FRAME_PLU_RECORD_VALUES_H_

#include <cstdint>

namespace velk {

// The font of every name line.
inline constexpr int32_t kPluNameFont = 7;

// The record's time texts when the PLU_Data section's "Time Print" is not 0.
inline constexpr char16_t kPluTimePrint1[] = u"0000";
inline constexpr char16_t kPluTimePrint2[] = u"000";

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_PLU_RECORD_VALUES_H_
