// Text conversions. The loader's files and values are 8-bit Windows-1251 text; the scale link
// speaks UTF-16, the wire and the terminal UTF-8.
#ifndef VELKCONS_PLATFORM_CODE_PAGE_H_
#define VELKCONS_PLATFORM_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace velk {

// Lossless for all 256 byte values: the unassigned byte 0x98 maps to U+0098 and back.
std::u16string Cp1251ToUtf16(std::string_view text);
// Characters that Windows-1251 cannot hold become '?'.
std::string Utf16ToCp1251(std::u16string_view text);

std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

// Invalid UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// The same conversion, for text that must be valid: false when it held an invalid sequence.
bool ValidUtf8ToUtf16(std::string_view text, std::u16string* out);
std::string Utf16ToUtf8(std::u16string_view text);
// Utf16ToUtf8 appended to `out`, without a string of its own.
void AppendUtf16AsUtf8(std::u16string_view text, std::string* out);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_CODE_PAGE_H_
