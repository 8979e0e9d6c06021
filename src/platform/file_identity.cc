/*
 * Describes where a write would land by falling back in steps: the existing file's identity, then
 * the folder's with the entry name, then normalized text.
 */
#include "platform/file_identity.h"

#include "platform/paths.h"

namespace velk {

FileTarget TargetOf(const std::filesystem::path& path) {
  FileTarget target;
  if (IdentifyFile(path, &target.identity).ok()) return target;
  if (IdentifyFile(path.parent_path(), &target.identity).ok()) {
    target.name = FolderEntryKey(path);
    return target;
  }
  target.identity = FileIdentity();
  target.name = PathText(path.lexically_normal());
  return target;
}

}  // namespace velk
