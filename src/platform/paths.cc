#include "platform/paths.h"

#include "platform/code_page.h"

namespace velk {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string JoinWorkPath(const std::string& work_dir, std::string_view name) {
  std::string path = work_dir;
  // On POSIX a backslash at the end is part of the folder's name.
  if (path.empty() || (path.back() != '/' && path.back() != kFolderSeparator)) {
    path += kFolderSeparator;
  }
  size_t start = 0;
  while (start < name.size() && IsSeparator(name[start])) ++start;
  for (char c : Cp1251ToUtf8(name.substr(start))) path += IsSeparator(c) ? kFolderSeparator : c;
  return path;
}

}  // namespace velk
