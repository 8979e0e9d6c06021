#include "testing/platform/system_code_page.h"

#include <windows.h>

namespace velk {

std::optional<ByteCharacters> SystemCp1251Characters() {
  if (!IsValidCodePage(1251)) return std::nullopt;
  ByteCharacters characters;
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out[2] = {};
    // MB_ERR_INVALID_CHARS: a byte the code page leaves undefined is refused, not guessed.
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 2) == 1) {
      characters[byte] = static_cast<char16_t>(out[0]);
    }
  }
  return characters;
}

}  // namespace velk
