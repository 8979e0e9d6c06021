// Paths of the files a run uses: every name is taken relative to the working directory.
#ifndef VELKCONS_PLATFORM_PATHS_H_
#define VELKCONS_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace velk {

// The working directory joined with `name`, a name in the loader's 8-bit Windows-1251 text as
// the configuration gives it, converted to the file system's encoding (UTF-8). A backslash in
// `name` separates folders too (store files name `data\plufile.txt`), and a name that begins
// with a separator is still put under the working directory.
std::string JoinWorkPath(const std::string& work_dir, std::string_view name);

// True when something other than a folder exists at `path`.
bool FileExists(const std::string& path);

// The process's working directory; empty when it cannot be found.
std::string CurrentDirectory();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PATHS_H_
