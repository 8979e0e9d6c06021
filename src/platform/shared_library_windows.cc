#include "platform/shared_library.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace velk {
namespace {

bool CheckLibraryFile(const std::filesystem::path& path, std::string* error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = WindowsErrorText(GetLastError());
    return false;
  }
  LARGE_INTEGER size{};
  bool good = true;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *error = "it is not a regular file";
    good = false;
  } else if (!GetFileSizeEx(file, &size)) {
    *error = WindowsErrorText(GetLastError());
    good = false;
  } else if (static_cast<uint64_t>(size.QuadPart) > kMaxLibraryBytes) {
    *error = "it is larger than " + std::to_string(kMaxLibraryBytes >> 20) + " MiB";
    good = false;
  }
  CloseHandle(file);
  return good;
}

}  // namespace

bool SharedLibrary::Open(const std::filesystem::path& path, std::string* error) {
  Close();
  if (!path.is_absolute()) {
    *error = "not an absolute path";
    return false;
  }
  if (!CheckLibraryFile(path, error)) return false;
  // The DLL's own folder and System32 for what it depends on: not the working directory, nor
  // PATH.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
