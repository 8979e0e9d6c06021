#include "platform/paths.h"

#include "platform/code_page.h"

namespace velk {

std::filesystem::path JoinWorkPath(const std::filesystem::path& work_dir, std::string_view name) {
  size_t start = 0;
  while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
  std::u8string relative;
  for (char c : Cp1251ToUtf8(name.substr(start))) {
    relative += static_cast<char8_t>(c == '\\' ? '/' : c);
  }
  // On Windows every '/' becomes '\\', so that the names in messages read as the system's.
  return (work_dir / std::filesystem::path(relative)).make_preferred();
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace velk
