// Paths of the files a run uses: every name is taken relative to the working directory. A path
// is built once, from the name as the configuration gives it, and then used as it is by every
// layer below: the file system takes std::filesystem::path, which holds the system's own form.
#ifndef VELKCONS_PLATFORM_PATHS_H_
#define VELKCONS_PLATFORM_PATHS_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace velk {

// The working directory joined with `name`, a name in the loader's 8-bit Windows-1251 text as
// the configuration gives it. Both '/' and '\\' in `name` separate folders (store files name
// `data\plufile.txt`), and a name that begins with a separator is still put under the working
// directory. On Windows a name with a drive letter that is absolute ("D:\x") or names another
// drive than the working directory's ("D:x") is not: the join keeps it as it is. The path has
// the system's separators.
std::filesystem::path JoinWorkPath(const std::filesystem::path& work_dir, std::string_view name);

// The path as UTF-8 text, for messages.
std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names. A path built from a plain std::string takes it in the
// system's narrow code page, which on Windows is not UTF-8.
std::filesystem::path Utf8Path(std::string_view utf8);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PATHS_H_
