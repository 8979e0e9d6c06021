/*
 * Builds whole-file replacement and an existence check on the virtual calls of FileSystem, and
 * makes the error code for what is no regular file.
 */
#include "platform/file_system.h"

#include <memory>

namespace velk {
namespace {

class FileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velk-file"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code NotRegularFileError() {
  // Error codes compare categories by address, so one object must serve all calls.
  static const FileErrorCategory category;
  return std::error_code(1, category);
}

Status ReplaceFile(FileSystem& files, const std::filesystem::path& path,
                       std::string_view bytes) {
  std::unique_ptr<WriteStream> stream;
  Status status = files.OpenReplace(path, &stream);
  // A failed step skips the rest; the stream is then destroyed uncommitted.
  if (status.ok()) status = stream->Append(bytes);
  if (status.ok()) status = stream->Commit();
  return status;
}

bool FileExists(FileSystem& files, const std::filesystem::path& path) {
  FileInfo info;
  return files.Stat(path, &info).ok() && info.kind != FileKind::kMissing &&
         info.kind != FileKind::kFolder;
}

}  // namespace velk
