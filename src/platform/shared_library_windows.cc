#include "platform/shared_library.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace velk {
namespace {

Status CheckLibraryFile(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Status::Error(WindowsErrorText(GetLastError()));
  LARGE_INTEGER size{};
  Status status;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    status = Status::Invalid("it is not a regular file");
  } else if (!GetFileSizeEx(file, &size)) {
    status = Status::Error(WindowsErrorText(GetLastError()));
  } else if (static_cast<uint64_t>(size.QuadPart) > kMaxLibraryBytes) {
    status =
        Status::Invalid("it is larger than " + std::to_string(kMaxLibraryBytes >> 20) + " MiB");
  }
  CloseHandle(file);
  return status;
}

}  // namespace

Status SharedLibrary::Open(const std::filesystem::path& path) {
  Close();
  if (!path.is_absolute()) return Status::Invalid("not an absolute path");
  if (Status checked = CheckLibraryFile(path); !checked.ok()) return checked;
  // The DLL's own folder and System32 for what it depends on: not the working directory, nor
  // PATH.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return Status::Error(WindowsErrorText(GetLastError()));
  handle_ = module;
  return Status();
}

Status SharedLibrary::Find(const char* symbol, void** address) const {
  *address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), symbol));
  if (*address == nullptr) return Status::Error(WindowsErrorText(GetLastError()));
  return Status();
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace velk
