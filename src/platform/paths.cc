#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/code_page.h"

namespace velk {

std::string JoinWorkPath(const std::string& work_dir, std::string_view name) {
  std::string path = work_dir;
  if (path.empty() || path.back() != '/') path += '/';
  size_t start = 0;
  while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
  for (char c : Cp1251ToUtf8(name.substr(start))) path += c == '\\' ? '/' : c;
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace velk
