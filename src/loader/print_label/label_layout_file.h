// The label format file's PrintFormat section and the label layout record: loading the record
// from the file before it goes to the scale, and storing a record that the scale delivered.
//
// The integers of an element pass unchanged; nothing here gives them a meaning. What a failure
// means for the section is the section's to decide.
#ifndef VELKCONS_LOADER_PRINT_LABEL_LABEL_LAYOUT_FILE_H_
#define VELKCONS_LOADER_PRINT_LABEL_LABEL_LAYOUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/profile_editor.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// The INI section of the label format file that holds the layout.
inline constexpr std::string_view kPrintFormatSection = "PrintFormat";

// Reads up to values.size() integers from an element value into `values` and returns how many
// it read; the values after them are left alone. Each integer: leading white space, an optional
// sign, then "0x"/"0X" and hexadecimal numerals, or a leading "0" and octal numerals, or decimal
// numerals, up to the first character outside the base ("08" is 0 and stops before the "8"; "0x"
// with no hexadecimal numeral after it is 0 and stops at the "x"). Between two integers there
// must be a comma right after the first; white space after the comma is allowed. Reading stops
// at the end of the text, at a missing comma or where no integer can begin; whatever follows the
// last integer is ignored. An integer outside the signed 32-bit range is stored as the nearest
// bound, 2147483647 or -2147483648.
size_t ParseElementIntegers(std::string_view text, std::span<int32_t> values);

// The element value as stored in the file: every integer in decimal, comma-separated, no blanks.
std::string FormatElementIntegers(std::span<const int32_t> values);

// Reads the element key `key` of section PrintFormat into `values` (its width is values.size());
// a missing key reads as all zeros. False for a value with something besides white space from
// which not even the first integer can be read. Otherwise true, also for an empty value, which
// changes nothing.
bool ReadFormatValues(FileSystem& files, const std::filesystem::path& path, std::string_view key,
                      std::span<int32_t> values);

// Fills `layout` from the label format file: index 0 the label number, 1 the constant 1118,
// Width and Height (integer keys, -1 when missing), 4 always 1 (a Status key is not read), then
// every element key in order. False at the first element key that fails, which `bad_key` then
// names; no later key is read.
bool LoadLabelLayout(FileSystem& files, const std::filesystem::path& path, int32_t label_number,
                     LabelLayout* layout, std::string_view* bad_key);

// Writes Width, Height, Status and the 124 element keys from `layout` into section PrintFormat
// of the edited file, replacing values in place and adding what is missing; the caller saves.
void WriteLabelLayout(ProfileEditor& editor, const LabelLayout& layout);

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_LABEL_LAYOUT_FILE_H_
