// The one way the programs reach files: reading, durable writing, atomic replacing and the few
// folder operations they need. Everything above src/platform/ takes a FileSystem, so tests give
// it an in-memory one that can fail any step, and each system has its own implementation
// (file_system_posix.cc, file_system_windows.cc). Paths are std::filesystem::path and errors
// std::error_code in the generic category, so no system type shows through.
#ifndef VELKCONS_PLATFORM_FILE_SYSTEM_H_
#define VELKCONS_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/status.h"

namespace velk {

// The reason given when a path names something other than a regular file (a FIFO, a device, a
// socket, a folder where a file is needed).
std::error_code NotRegularFileError();

enum class FileKind { kMissing, kRegular, kFolder, kOther };

// What a file or folder is to the file system, whatever name reaches it (file_identity.h).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  uint64_t size = 0;  // for a regular file
};

// A file read from its start. Never blocks on a FIFO or a device: those cannot be opened.
class ReadStream {
 public:
  virtual ~ReadStream() = default;
  // Reads up to `size` bytes into `buffer`; `*got` is 0 at the end of the file.
  virtual Status Read(char* buffer, size_t size, size_t* got) = 0;
};

// A file being written. Nothing counts as written until Commit succeeds: every step is checked,
// so a full disk, an I/O error or a file that cannot be synced shows there at the latest.
// Destroying an uncommitted stream closes it; a replacement then leaves the old file as it was.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  // Appends bytes exactly as given; they may wait in a buffer. A failure sticks: every later
  // call gives it again.
  virtual Status Append(std::string_view bytes) = 0;
  // Hands what is buffered to the system (no sync), so that a crash of the program loses nothing.
  virtual Status Flush() = 0;
  // Flushes, syncs and closes the file: its bytes are on disk. For a replacement this is the
  // step that makes the new file ready; Commit then only has to put it in place.
  virtual Status Finish() = 0;
  // Finishes when not done yet; a replacement is then renamed over the old file. Last the folder
  // that holds the name is synced where the system has such a sync.
  virtual Status Commit() = 0;
};

class FileSystem {
 public:
  // The system's file system, shared by the whole program.
  static FileSystem& Default();

  virtual ~FileSystem() = default;

  // What is at `path` (symbolic links followed).
  virtual Status Stat(const std::filesystem::path& path, FileInfo* info) = 0;

  // The whole content of the regular file at `path`; a file over `max_bytes` is an error
  // (File too large).
  virtual Status ReadFile(const std::filesystem::path& path, std::string* bytes,
                              size_t max_bytes) = 0;

  // Opens the regular file at `path` for reading.
  virtual Status OpenRead(const std::filesystem::path& path,
                              std::unique_ptr<ReadStream>* stream) = 0;

  // Creates the file at `path` or empties it, for a durable write.
  virtual Status OpenWrite(const std::filesystem::path& path,
                               std::unique_ptr<WriteStream>* stream) = 0;

  // Opens the file at `path` for appending, creating it when missing.
  virtual Status OpenAppend(const std::filesystem::path& path,
                                std::unique_ptr<WriteStream>* stream) = 0;

  // Starts an atomic replacement of the file at `path`: the bytes go to a temporary file in the
  // same folder, and Commit renames it over the old file, which until then stays as it was. An
  // existing file must be a regular file its owner may write; the new one keeps its permission
  // bits, and a symbolic link keeps pointing at the replaced file.
  virtual Status OpenReplace(const std::filesystem::path& path,
                                 std::unique_ptr<WriteStream>* stream) = 0;

  // Creates a new temporary file in the folder of `path`, named as this process's replacement of
  // `path` would name it, for a durable write: Commit syncs and closes it but gives it no other
  // name (RenameNew does). `temporary` gets its path; the caller removes the file it does not keep.
  virtual Status OpenTemporary(const std::filesystem::path& path,
                                   std::unique_ptr<WriteStream>* stream,
                                   std::filesystem::path* temporary) = 0;

  // Gives the file `from` the name `to` in the same folder only while nothing has that name: a
  // rename that never replaces a file (File exists when the name is taken), made as durable as a
  // replacement's.
  virtual Status RenameNew(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;

  // Removes the file at `path`; nothing at the path is no error.
  virtual Status RemoveFile(const std::filesystem::path& path) = 0;

  // Creates the folder `path` (its parent must exist) and makes its name durable where the
  // system can sync a folder; a folder already there is no error, anything else there is.
  virtual Status MakeFolder(const std::filesystem::path& path) = 0;

  // Removes the temporary files that replacements of `path` by programs no longer running left
  // behind (a kill between the start of a replacement and its commit).
  virtual Status RemoveStaleTemporaries(const std::filesystem::path& path) = 0;

  // The names of what `folder` holds (files, folders and the rest; not "." and ".."), in no
  // particular order. A folder of more than `max_entries` entries is an error (Value too large).
  virtual Status ListFolder(const std::filesystem::path& folder,
                                std::vector<std::filesystem::path>* names, size_t max_entries) = 0;

  // The process's working folder; empty when it cannot be found.
  virtual std::filesystem::path CurrentFolder() = 0;

  // The identity of what is at `path`, symbolic links followed; `missing()` when nothing is
  // there. The system's own (IdentifyFile) unless a file system of a test knows better.
  virtual Status Identify(const std::filesystem::path& path, FileIdentity* identity);
};

// Puts `bytes` in place of the file at `path` whole: a replacement (OpenReplace), committed.
Status ReplaceFile(FileSystem& files, const std::filesystem::path& path,
                       std::string_view bytes);

// True when something other than a folder is at `path` (a path that cannot be looked at counts as
// absent): the test by which the sections tell a file that is absent from one that is there.
bool FileExists(FileSystem& files, const std::filesystem::path& path);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_FILE_SYSTEM_H_
