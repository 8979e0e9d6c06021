// The joining of a file name from the configuration with the working directory, on any name.
//
// Input: a byte that chooses the working directory, then the name (Windows-1251 bytes).
// Properties:
// - the path begins with the working directory, and what follows it has no root: no name, not
//   even "\\server\share" or "/etc/passwd", leaves the working directory's tree by its root;
// - what follows holds no backslash and is valid UTF-8 (the name's text, converted);
// - backslashes and slashes in the name are the same separator, and leading separators count
//   for nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/code_page.h"
#include "platform/paths.h"

namespace {

constexpr const char* kWorkDirs[] = {"/work/shop", "/work/shop/", "relative/dir", "."};

bool IsUtf8(std::string_view text) { return velk::Utf16ToUtf8(velk::Utf8ToUtf16(text)) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::filesystem::path work_dir = kWorkDirs[data[0] % std::size(kWorkDirs)];
  const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::filesystem::path joined = velk::JoinWorkPath(work_dir, name);
  const std::string text = velk::PathText(joined);
  std::string prefix = velk::PathText(work_dir);
  FUZZ_CHECK(text.starts_with(prefix));
  std::string rest = text.substr(prefix.size());
  if (rest.starts_with('/') && !prefix.ends_with('/')) rest.erase(0, 1);
  FUZZ_CHECK(!std::filesystem::path(rest).has_root_path());
  FUZZ_CHECK(rest.find('\\') == std::string::npos);
  FUZZ_CHECK(IsUtf8(rest));

  std::string slashed = "\\/" + name;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  FUZZ_CHECK(velk::JoinWorkPath(work_dir, slashed) == joined);
  return 0;
}
