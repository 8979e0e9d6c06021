/*
 * Asks iconv about the 256 byte values one at a time, so a refused byte leaves only its own entry
 * empty.
 */
#include "testing/platform/system_code_page.h"

#include <iconv.h>

#include <cstdint>

namespace velk {

std::optional<ByteCharacters> SystemCp1251Characters() {
  const iconv_t converter = ::iconv_open("UTF-16LE", "CP1251");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  ByteCharacters characters;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const size_t done = ::iconv(converter, &in_at, &in_left, &out_at, &out_left);
    // One byte gives one UTF-16 unit, or the converter refuses it.
    if (done != static_cast<size_t>(-1) && in_left == 0 && out_left == sizeof out - 2) {
      // The low byte comes first in UTF-16LE: for byte 0xC0 out holds 0x10 0x04, and 0x10 | 0x04
      // << 8 gives U+0410.
      characters[byte] = static_cast<char16_t>(out[0] | out[1] << 8);
    }
  }
  ::iconv_close(converter);
  return characters;
}

}  // namespace velk
