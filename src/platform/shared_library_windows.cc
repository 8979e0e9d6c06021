/*
 * Wraps one module handle: Open stores it, Find looks exports up through it, and Close frees it
 * and clears the field.
 */
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace velk {

bool SharedLibrary::Open(const std::string& name, std::string* error) {
  // One object holds one library, so a second Open unloads the first, even when the new load then
  // fails.
  Close();
  HMODULE module = LoadLibraryW(WideFromUtf8(name).c_str());
  if (module == nullptr) {
    *error = WindowsErrorText(GetLastError());
    return false;
  }
  handle_ = module;
  return true;
}

void* SharedLibrary::Find(const char* symbol, std::string* error) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), symbol);
  if (address == nullptr) *error = WindowsErrorText(GetLastError());
  return reinterpret_cast<void*>(address);
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace velk
