/*
 * Checks for files and finds the working directory through POSIX calls.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace velk {

const char kFolderSeparator = '/';

bool FileExists(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a folder fails too.
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace velk
