/*
 * Converts between UTF-8 and the wide strings of the Windows API and puts error codes into words.
 * The conversions go through char16_t strings, copied unit by unit to or from wchar_t.
 * WindowsErrorText first looks for a code with a fixed POSIX wording, then asks the system for its
 * message, and falls back on the bare number, so its result is never empty.
 */
#include "platform/wide_text.h"

// Winsock's header, which brings the rest of the Windows API: the error codes of both.
#include <winsock2.h>

#include "platform/code_page.h"

namespace velk {

// The copies below keep each unit as it is, surrogate pairs included, which is right only while
// both types have the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API takes UTF-16");

std::wstring WideFromUtf8(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8FromWide(std::wstring_view text) {
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::string WindowsErrorText(unsigned long code) {
  // Several codes may share one text, as a missing file and a missing directory do; callers that
  // must tell them apart need the code itself.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Device or resource busy";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case WSAECONNREFUSED:
      return "Connection refused";
    case WSAECONNRESET:
      return "Connection reset by peer";
    case WSAECONNABORTED:
      return "Software caused connection abort";
    case WSAETIMEDOUT:
      return "Connection timed out";
    case WSAENETUNREACH:
      return "Network is unreachable";
    case WSAEHOSTUNREACH:
      return "No route to host";
    case WSAEADDRINUSE:
      return "Address already in use";
    case WSAEADDRNOTAVAIL:
      return "Cannot assign requested address";
    case WSAENOTCONN:
      return "Transport endpoint is not connected";
    case WSAESHUTDOWN:
      return "Cannot send after transport endpoint shutdown";
    case WSAHOST_NOT_FOUND:
      return "Name or service not known";
    case WSATRY_AGAIN:
      return "Temporary failure in name resolution";
    case WSANO_DATA:
      return "No address associated with hostname";
    default:
      break;
  }
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a new buffer's address through the `text` argument,
  // hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone,
  // as no arguments are passed to fill them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    // System messages end in a full stop and a line break; "The handle is invalid.\r\n" becomes
    // "The handle is invalid", which fits inside a longer line. The length is tested first, so a
    // message of nothing but such characters stops at 0.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L'.' || text[length - 1] == L' ')) {
      --length;
    }
    message = Utf8FromWide(std::wstring_view(text, length));
  }
  // The buffer belongs to this function and is freed only after `message` has its own copy.
  if (text != nullptr) LocalFree(text);
  if (message.empty()) message = "Windows error " + std::to_string(code);
  return message;
}

}  // namespace velk
