// A shared library loaded at run time with the system's loader (dlopen, LoadLibrary): how a
// program takes in code built and shipped without it, such as a scale-link plug-in.
#ifndef VELKCONS_PLATFORM_SHARED_LIBRARY_H_
#define VELKCONS_PLATFORM_SHARED_LIBRARY_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/status.h"

namespace velk {

// No scale link is this large; a larger file is refused before the loader maps it.
inline constexpr uint64_t kMaxLibraryBytes = uint64_t{256} << 20;

class SharedLibrary {
 public:
  SharedLibrary() = default;

  // Loads the library file at `path`, which is used as it is, never looked up in a search path;
  // the libraries it depends on are not looked up in the working directory either. Before the
  // loader sees it, the file must be a regular file of at most kMaxLibraryBytes whose header
  // fits its size (a truncated library would crash the loader), opened without waiting (a FIFO
  // would block). Fails with the reason (invalid for a file the checks refuse) or the loader's
  // words.
  Status Open(const std::filesystem::path& path);
  // The address of the library's export `symbol` into *address; fails, with *address null and
  // the loader's words, when it has none.
  Status Find(const char* symbol, void** address) const;
  // Unloads the library. Only when nothing of it is in use any more: code or objects of the
  // library that are still reached after this crash the program. Without a call, the library
  // stays loaded until the program ends.
  void Close();

  bool is_open() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SHARED_LIBRARY_H_
