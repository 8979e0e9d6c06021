// The designation of a label format in a label format file (NumberLabel) and the label number it
// stands for.
#ifndef VELKCONS_LOADER_PRINT_LABEL_NUMBER_LABEL_H_
#define VELKCONS_LOADER_PRINT_LABEL_NUMBER_LABEL_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk {

// The label number of a designation, once trimmed: decimal numerals only, leading zeros allowed,
// at most 2147483647 ("007" is 7); or "F" followed by one or two numerals ("F7", "F07"). Nothing
// for anything else: empty, a sign, a lower-case "f", "F" alone, "F123", "12a".
std::optional<int32_t> LabelNumberFromDesignation(std::string_view designation);

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_NUMBER_LABEL_H_
