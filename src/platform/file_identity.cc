/*
 * Tries three ways to know a path, the surest first: its own identity, its folder's identity with
 * the entry's key, then its normalized text.
 */
#include "platform/file_identity.h"

#include "platform/paths.h"

namespace velk {

Status FileSystem::Identify(const std::filesystem::path& path, FileIdentity* identity) {
  return IdentifyFile(path, identity);
}

FileTarget TargetOf(FileSystem& files, const std::filesystem::path& path) {
  FileTarget target;
  if (files.Identify(path, &target.identity).ok()) return target;
  if (files.Identify(path.parent_path(), &target.identity).ok()) {
    target.name = FolderEntryKey(path);
    return target;
  }
  target.identity = FileIdentity();
  // With no identity left, /c/./x.txt and /c/x.txt still give one name, "/c/x.txt".
  target.name = PathText(path.lexically_normal());
  return target;
}

FileTarget TargetOf(const std::filesystem::path& path) {
  return TargetOf(FileSystem::Default(), path);
}

}  // namespace velk
