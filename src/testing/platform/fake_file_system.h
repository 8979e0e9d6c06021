// An in-memory file system for tests: files, folders and other kinds of entries (a FIFO, a
// device) held in a map, every operation recorded, and any operation on any path made to fail
// with the error a test names. It runs the same way for every user, root included. Each entry
// has an identity of its own, which a rename takes along, so that two names of one entry (".." or
// a symbolic link on the way, a relative beside an absolute path) are known as one.
#ifndef VELKCONS_TESTING_PLATFORM_FAKE_FILE_SYSTEM_H_
#define VELKCONS_TESTING_PLATFORM_FAKE_FILE_SYSTEM_H_

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace velk {

enum class FileOp {
  kStat,
  kOpenRead,  // ReadFile and OpenRead
  kRead,
  kOpenWrite,  // OpenWrite, OpenAppend, OpenReplace and OpenTemporary
  kWrite,
  kShortWrite,  // Append keeps half of its bytes, then fails with the injected error
  kSync,
  kClose,
  kRename,  // a replacement's rename, and RenameNew
  kFolderSync,
  kRemove,
  kMakeFolder,
};

class FakeFileSystem : public FileSystem {
 public:
  // Paths are kept as given; `current` is what CurrentFolder answers.
  explicit FakeFileSystem(std::filesystem::path current = "/work");

  // Puts a regular file (and every folder above it) in place.
  void AddFile(const std::filesystem::path& path, std::string_view bytes);
  void AddFolder(const std::filesystem::path& path);
  // Something that is neither a file nor a folder: a FIFO, a device, a socket.
  void AddOther(const std::filesystem::path& path);
  // A symbolic link at `path` to `target` (from the link's folder when relative). Identify
  // follows it, as the system's does; the other operations find nothing at `path`.
  void AddLink(const std::filesystem::path& path, const std::filesystem::path& target);
  void Remove(const std::filesystem::path& path);

  // Makes `op` on `path` fail with `error` from now on.
  void Fail(const std::filesystem::path& path, FileOp op, std::errc error);

  bool Exists(const std::filesystem::path& path) const;
  // The bytes of a regular file; empty when there is none.
  std::string Contents(const std::filesystem::path& path) const;
  // Every path that holds a regular file, in order.
  std::vector<std::filesystem::path> Files() const;
  // One line per operation in the order they happened, as "open-write /work/plureport.txt".
  const std::vector<std::string>& log() const { return log_; }

  Status Stat(const std::filesystem::path& path, FileInfo* info) override;
  Status ReadFile(const std::filesystem::path& path, std::string* bytes, size_t max_bytes) override;
  Status OpenRead(const std::filesystem::path& path, std::unique_ptr<ReadStream>* stream) override;
  Status OpenWrite(const std::filesystem::path& path,
                   std::unique_ptr<WriteStream>* stream) override;
  Status OpenAppend(const std::filesystem::path& path,
                    std::unique_ptr<WriteStream>* stream) override;
  Status OpenReplace(const std::filesystem::path& path,
                     std::unique_ptr<WriteStream>* stream) override;
  // The temporary is ".<name>.tmp.fake"; its faults are those of `path`.
  Status OpenTemporary(const std::filesystem::path& path, std::unique_ptr<WriteStream>* stream,
                       std::filesystem::path* temporary) override;
  // Faults are those of `to` (kRename).
  Status RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status RemoveFile(const std::filesystem::path& path) override;
  Status MakeFolder(const std::filesystem::path& path) override;
  Status RemoveStaleTemporaries(const std::filesystem::path& path) override;
  Status ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names,
                    size_t max_entries) override;
  std::filesystem::path CurrentFolder() override { return current_; }
  // A relative path is taken from the current folder, "." and ".." are resolved and links
  // followed. Faults are those of kStat; nothing is recorded.
  Status Identify(const std::filesystem::path& path, FileIdentity* identity) override;

  // Used by the streams.
  Status Check(const std::filesystem::path& path, FileOp op, std::string_view step);
  void Record(std::string_view op, const std::filesystem::path& path);
  void Store(const std::filesystem::path& path, std::string bytes);
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  enum class Kind { kFile, kFolder, kOther };
  struct Entry {
    Kind kind = Kind::kFile;
    std::string bytes;
    uint64_t id = 0;
  };

  // The entry at `path`, made a `kind`; a new one gets the next identity.
  Entry& Put(const std::filesystem::path& path, Kind kind);

  Status OpenForWriting(const std::filesystem::path& path, std::string_view op,
                        std::unique_ptr<WriteStream>* stream, bool append, bool replace);
  Status Lookup(const std::filesystem::path& path, FileOp op, std::string_view step,
                const Entry** entry);

  std::filesystem::path current_;
  std::map<std::filesystem::path, Entry> entries_;
  uint64_t last_id_ = 0;
  std::map<std::filesystem::path, std::filesystem::path> links_;
  std::map<std::pair<std::filesystem::path, FileOp>, std::errc> faults_;
  std::vector<std::string> log_;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_PLATFORM_FAKE_FILE_SYSTEM_H_
