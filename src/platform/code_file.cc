/*
 * Resolves a UTF-8 name to one permitted path and loads the library from there, so that
 * OpenCodeFile opens nothing that CodeFile has refused.
 */
#include "platform/code_file.h"

#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

namespace velk {
namespace {

bool IsBareName(const std::filesystem::path& path) {
  // std::filesystem counts "." and ".." as file names, so they are excluded by hand; ".." would
  // otherwise lead out of the program's folder.
  return !path.has_root_path() && !path.has_parent_path() && path.has_filename() && path != "." &&
         path != "..";
}

}  // namespace

bool IsRelativeCodePath(std::string_view name) {
  const std::filesystem::path path = Utf8Path(name);
  // An empty name is not called relative here, yet CodeFile still refuses it, since it is not a
  // bare name either.
  return !name.empty() && !path.is_absolute() && !IsBareName(path);
}

Status CodeFile(std::string_view name, std::filesystem::path* file) {
  const std::filesystem::path path = Utf8Path(name);
  if (path.is_absolute()) {
    *file = path;
    return Status();
  }
  if (!IsBareName(path)) {
    return Status::Invalid(
        "a relative path is not taken: give an absolute path, or a bare file name for a "
        "file beside the program");
  }
  const std::string program = ExecutablePath();
  if (program.empty()) return Status::Error("the folder of this program is not known");
  *file = Utf8Path(program).parent_path() / path;
  return Status();
}

Status OpenCodeFile(std::string_view name, SharedLibrary* library, std::filesystem::path* file) {
  // On a refused name *file is left unwritten and the library is not touched.
  if (Status found = CodeFile(name, file); !found.ok()) return found;
  const Status opened = library->Open(*file);
  // A bare name says where it was looked for.
  if (!opened.ok() && PathText(*file) != name) return opened.Within(PathText(*file));
  return opened;
}

}  // namespace velk
