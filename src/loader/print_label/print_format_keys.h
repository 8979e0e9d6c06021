// The element keys of a label format file's PrintFormat section, in the order of the label
// layout record, with the count of integers of each element and where they lie in the record.
#ifndef VELKCONS_LOADER_PRINT_LABEL_PRINT_FORMAT_KEYS_H_
#define VELKCONS_LOADER_PRINT_LABEL_PRINT_FORMAT_KEYS_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace velk {

struct PrintFormatKey {
  std::string_view name;
  // Integers of the element: 5, 6, 7, 9, 13 or 21.
  int width;
  // Index in the LabelLayout of the element's first integer.
  int first_index;
};

constexpr size_t kPrintFormatKeyCount = 124;

// The record's fixed head: label number, the constant 1118, Width, Height, Status.
constexpr int kLayoutLabelIndex = 0;
constexpr int kLayoutMagicIndex = 1;
constexpr int kLayoutWidthIndex = 2;
constexpr int kLayoutHeightIndex = 3;
constexpr int kLayoutStatusIndex = 4;
constexpr int kLayoutMagic = 1118;

// All 124 keys in record order. The elements fill indexes 5-286 (No to Image9) and 317-772
// (TotalPluNo to StorageTemperature); 287-316 and 773-787 belong to no key.
std::span<const PrintFormatKey, kPrintFormatKeyCount> PrintFormatKeys();

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_PRINT_FORMAT_KEYS_H_
