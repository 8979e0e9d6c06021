// Paths of the files a run uses: every name is taken relative to the working directory.
#ifndef VELKCONS_PLATFORM_PATHS_H_
#define VELKCONS_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace velk {

// The system's folder separator: '/' on POSIX, '\\' on Windows (which takes '/' as well).
extern const char kFolderSeparator;

// The working directory joined with `name`, a name in the loader's 8-bit Windows-1251 text as
// the configuration gives it. Paths are UTF-8 in this program; the file layer gives them to the
// system in its own form. Both '/' and '\\' in `name` separate folders (store files name
// `data\plufile.txt`) and become kFolderSeparator, and a name that begins with a separator is
// still put under the working directory.
std::string JoinWorkPath(const std::string& work_dir, std::string_view name);

// True when something other than a folder exists at `path`.
bool FileExists(const std::string& path);

// The process's working directory; empty when it cannot be found.
std::string CurrentDirectory();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PATHS_H_
