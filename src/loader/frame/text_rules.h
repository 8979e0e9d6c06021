// Text rules shared by the sections: trimming and the text-to-integer conversion.
#ifndef VELKCONS_LOADER_FRAME_TEXT_RULES_H_
#define VELKCONS_LOADER_FRAME_TEXT_RULES_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk {

// Removes every character with a code from 0 to 32 from both ends.
std::string_view Trim(std::string_view text);

// The field delimiter that a Delimiter value gives: its first character once trimmed, or ';'
// when nothing is left.
char FieldDelimiter(std::string_view value);

// Blanks at the start are skipped, then an optional sign, then decimal numerals or a
// hexadecimal number introduced by "$" or "0x"; the text must end right after the number.
// Empty text, any other character (a trailing blank included) or a value outside the signed
// 32-bit range gives no value.
std::optional<int32_t> TextToInt(std::string_view text);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_TEXT_RULES_H_
