/*
 * Checks for files and finds the working directory through the wide Windows API, with UTF-8 text
 * at the interface.
 */
#include "platform/paths.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace velk {

const char kFolderSeparator = '\\';

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string CurrentDirectory() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring buffer(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, buffer.data());
  // The first call counts the terminating null, the second does not: C:\w gives 5, then 4. A
  // length of 5 or more means the folder changed in between.
  if (length == 0 || length >= size) return std::string();
  buffer.resize(length);
  return Utf8FromWide(buffer);
}

}  // namespace velk
