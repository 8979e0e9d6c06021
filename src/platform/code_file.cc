#include "platform/code_file.h"

#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

namespace velk {
namespace {

bool IsBareName(const std::filesystem::path& path) {
  return !path.has_root_path() && !path.has_parent_path() && path.has_filename() && path != "." &&
         path != "..";
}

}  // namespace

bool IsRelativeCodePath(std::string_view name) {
  const std::filesystem::path path = Utf8Path(name);
  return !name.empty() && !path.is_absolute() && !IsBareName(path);
}

std::optional<std::filesystem::path> CodeFile(std::string_view name, std::string* error) {
  const std::filesystem::path path = Utf8Path(name);
  if (path.is_absolute()) return path;
  if (!IsBareName(path)) {
    *error =
        "a relative path is not taken: give an absolute path, or a bare file name for a "
        "file beside the program";
    return std::nullopt;
  }
  const std::string program = ExecutablePath();
  if (program.empty()) {
    *error = "the folder of this program is not known";
    return std::nullopt;
  }
  return Utf8Path(program).parent_path() / path;
}

std::optional<std::filesystem::path> OpenCodeFile(std::string_view name, SharedLibrary* library,
                                                  std::string* error) {
  std::optional<std::filesystem::path> file = CodeFile(name, error);
  if (!file) return std::nullopt;
  if (!library->Open(*file, error)) {
    // A bare name says where it was looked for.
    if (PathText(*file) != name) *error = PathText(*file) + ": " + *error;
    return std::nullopt;
  }
  return file;
}

}  // namespace velk
