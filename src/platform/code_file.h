// Where code that a run loads (a scale-link plug-in or DLL) may come from: an absolute path, or
// the program's own folder. Never the working directory, which is a store's data folder that
// others can write to.
#ifndef VELKCONS_PLATFORM_CODE_FILE_H_
#define VELKCONS_PLATFORM_CODE_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace velk {

// True when `name` (UTF-8) is a path relative to the working directory: neither absolute nor a
// bare file name ("drivers/libscale.so", "./x.so", "..\\x.dll", "\\x.dll", "C:x.dll").
bool IsRelativeCodePath(std::string_view name);

// The file of code that `name` (UTF-8) names: an absolute path as it is, a bare file name beside
// this program's executable, into *file. Without one, fails saying why in one line (invalid for
// a relative path).
Status CodeFile(std::string_view name, std::filesystem::path* file);

class SharedLibrary;

// Opens `library` from the CodeFile of `name`, which goes into *file. Fails saying why (after the
// file it looked at, when that is not `name` itself).
Status OpenCodeFile(std::string_view name, SharedLibrary* library, std::filesystem::path* file);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_CODE_FILE_H_
