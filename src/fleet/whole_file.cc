/*
 * Wraps two file system calls for callers that want a bool and a ready-made message. Both
 * functions set `error` only on failure, so on success it keeps its old text.
 */
#include "fleet/whole_file.h"

#include <memory>

#include "platform/file_system.h"

namespace velk::fleet {

bool ReadWholeFile(const std::string& path, std::uintmax_t max_bytes, std::string* bytes,
                   std::string* error) {
  const FileStatus read = FileSystem::Default().ReadFile(path, bytes, max_bytes);
  if (read.code() == std::errc::file_too_large) {
    *error = "larger than " + std::to_string(max_bytes) + " bytes";
  } else if (!read.ok()) {
    *error = read.Reason();
  }
  return read.ok();
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error) {
  std::unique_ptr<WriteStream> file;
  FileStatus status = FileSystem::Default().OpenReplace(path, &file);
  // `file` is used only after OpenReplace succeeded, and Commit runs only when Append did.
  if (status.ok()) status = file->Append(bytes);
  if (status.ok()) status = file->Commit();
  if (!status.ok()) *error = "cannot replace " + path + ": " + status.Message();
  return status.ok();
}

}  // namespace velk::fleet
