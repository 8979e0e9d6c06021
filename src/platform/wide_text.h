// Text for the Windows API: its wide calls take UTF-16, while paths and messages in this program
// are UTF-8. Error codes get the words the C library gives the same errors on POSIX, so that
// both builds report a failure alike.
#ifndef VELKCONS_PLATFORM_WIDE_TEXT_H_
#define VELKCONS_PLATFORM_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace velk {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The text of a GetLastError or WSAGetLastError code.
std::string WindowsErrorText(unsigned long code);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_WIDE_TEXT_H_
