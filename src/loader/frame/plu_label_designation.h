// The label designation of the PLU uploads: the `Label Format` value that names the label
// format every uploaded PLU is printed with. The PLU upload needs its number; the ingredient
// upload only checks the value. One verdict serves both, and each maps it to its own outcome
// (RefuseLabelDesignation in the section frame).
#ifndef VELKCONS_LOADER_FRAME_PLU_LABEL_DESIGNATION_H_
#define VELKCONS_LOADER_FRAME_PLU_LABEL_DESIGNATION_H_

#include <cstdint>
#include <string_view>

namespace velk {

enum class PluLabelVerdict {
  // A label format number: numerals 0..99, S/A/B/C (13..16), any other single character (0),
  // T1..T12 (1..12), F and numerals (16 + n).
  kNumber,
  // All numerals but above 99.
  kIncorrectFormat,
  // Empty, T with anything but 1..12, F with non-numerals, or more than three characters that
  // are not all numerals.
  kInvalid,
  // Two or three characters beginning with neither T nor F: names no label format.
  kUnnamed,
};

struct PluLabelDesignation {
  PluLabelVerdict verdict;
  int32_t number = 0;  // for kNumber only
};

// Judges the trimmed `Label Format` value.
PluLabelDesignation JudgePluLabelDesignation(std::string_view value);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_PLU_LABEL_DESIGNATION_H_
