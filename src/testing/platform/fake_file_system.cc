/*
 * Keeps a file system in memory, with a log of the calls made and faults that a test injects. An
 * operation such as Stat or RenameNew first records itself, then asks Check for a fault, and only
 * then looks at the entries, so a call that fails by a fault is still in the log. The streams hold
 * a reference to the file system and call back into it for each step, so it must outlive them.
 * Paths are compared as they are given; Identify alone resolves links, ".." and relative paths.
 */
#include "testing/platform/fake_file_system.h"

#include <algorithm>

#include "platform/buffered_write_stream.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Reads from a copy of the bytes taken at opening, so a later write or removal does not change
// what an open stream gives. The fault is looked up at each Read, so one injected halfway takes
// effect on the next call. The end is an OK status with *got at 0: 10 bytes read in fours give 4,
// 4, 2 and then 0.
class FakeReadStream : public ReadStream {
 public:
  FakeReadStream(FakeFileSystem& files, fs::path path, std::string bytes)
      : files_(files), path_(std::move(path)), bytes_(std::move(bytes)) {}

  Status Read(char* buffer, size_t size, size_t* got) override {
    *got = 0;
    Status status = files_.Check(path_, FileOp::kRead, "read");
    if (!status.ok()) return status;
    *got = std::min(size, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, *got, buffer);
    offset_ += *got;
    return Status();
  }

 private:
  FakeFileSystem& files_;
  fs::path path_;
  std::string bytes_;
  size_t offset_ = 0;
};

// The steps of a write and their order are the platform's own (BufferedWriteStream); only the
// calls that reach the files are the fake's. Nothing is buffered: each Append goes straight into
// the file (or the temporary of a replacement), as a system's page cache would hold it, and the
// injected faults of the target path decide each step.
class FakeWriteStream : public BufferedWriteStream {
 public:
  // `replaces`: Commit renames `written` to `target`. Faults are those of `target`.
  FakeWriteStream(FakeFileSystem& files, fs::path target, fs::path written, std::string bytes,
                  bool replaces)
      : BufferedWriteStream(replaces, 0),
        replaces_(replaces),
        files_(files),
        target_(std::move(target)),
        written_(std::move(written)),
        bytes_(std::move(bytes)) {}

  // A replacement dropped before its commit takes its temporary with it, and the target keeps its
  // old bytes. A stream from OpenTemporary has replaces_ false, so its file stays for the caller
  // to rename or remove.
  ~FakeWriteStream() override {
    if (replaces_ && !committed()) files_.Remove(written_);
  }

 private:
  bool IsOpen() const override { return open_; }

  Status WriteAll(std::string_view bytes) override {
    // What a Finish flushes from the empty buffer reaches no file.
    if (bytes.empty()) return Status();
    // The log names the file written, while the fault is looked up under the target. For a
    // replacement of "/d/a" the log has "write /d/.a.tmp.fake", yet a test injects the fault on
    // "/d/a".
    files_.Record("write", written_);
    Status status = files_.Check(target_, FileOp::kShortWrite, "write");
    if (!status.ok()) {
      // A short write leaves the first half in the file, rounded down: of 5 bytes, 2 are stored
      // before the error is returned.
      bytes_.append(bytes.substr(0, bytes.size() / 2));
      files_.Store(written_, bytes_);
      return status;
    }
    status = files_.Check(target_, FileOp::kWrite, "write");
    if (!status.ok()) return status;
    bytes_.append(bytes);
    // bytes_ is the whole content, not just this piece, so each write stores the file anew. If the
    // file was removed meanwhile, this brings it back under a new id.
    files_.Store(written_, bytes_);
    return status;
  }

  Status Sync() override {
    files_.Record("sync", written_);
    return files_.Check(target_, FileOp::kSync, "sync");
  }

  Status Close() override {
    // Set before the fault is looked up, so a close that fails still leaves the stream closed.
    open_ = false;
    files_.Record("close", written_);
    return files_.Check(target_, FileOp::kClose, "close");
  }

  Status PutInPlace() override {
    files_.Record("rename", target_);
    Status status = files_.Check(target_, FileOp::kRename, "rename");
    // A fault leaves both the temporary and the old target as they were.
    if (status.ok()) files_.Rename(written_, target_);
    return status;
  }

  Status SyncName() override {
    const fs::path folder = target_.parent_path();
    files_.Record("sync-folder", folder);
    // This fault belongs to the folder's path, unlike those of the other steps, which belong to
    // the target.
    return files_.Check(folder, FileOp::kFolderSync, "sync of the folder");
  }

  bool replaces_;
  FakeFileSystem& files_;
  fs::path target_;
  fs::path written_;
  std::string bytes_;
  bool open_ = true;
};

}  // namespace

FakeFileSystem::FakeFileSystem(fs::path current) : current_(std::move(current)) {
  AddFolder(current_);
}

// Gives the entry at `path`, made if missing. Only a new entry gets a new id, so a file rewritten
// in place keeps its identity, while one removed and created again does not. The bytes of an
// existing entry stay; the callers that need others set them.
FakeFileSystem::Entry& FakeFileSystem::Put(const fs::path& path, Kind kind) {
  auto [it, added] = entries_.try_emplace(path);
  if (added) it->second.id = ++last_id_;
  it->second.kind = kind;
  return it->second;
}

void FakeFileSystem::AddFolder(const fs::path& path) {
  for (fs::path folder = path; !folder.empty(); folder = folder.parent_path()) {
    Put(folder, Kind::kFolder);
    // The root is its own parent, so without this the loop would never end for an absolute path. A
    // relative path ends at the empty parent instead.
    if (folder == folder.parent_path()) break;
  }
}

void FakeFileSystem::AddFile(const fs::path& path, std::string_view bytes) {
  AddFolder(path.parent_path());
  Put(path, Kind::kFile).bytes = bytes;
}

void FakeFileSystem::AddOther(const fs::path& path) {
  AddFolder(path.parent_path());
  Put(path, Kind::kOther).bytes.clear();
}

void FakeFileSystem::AddLink(const fs::path& path, const fs::path& target) {
  AddFolder(path.parent_path());
  // Links are kept apart from the entries and only Identify follows them: opening or Stat of the
  // link's own path does not lead to its target.
  links_[path] = target;
}

// Takes out this one entry, with no log line and no fault; what lies in a removed folder stays.
void FakeFileSystem::Remove(const fs::path& path) { entries_.erase(path); }

void FakeFileSystem::Fail(const fs::path& path, FileOp op, std::errc error) {
  // One error for each pair of path and operation, a later one replacing it. Check does not use it
  // up, so it strikes at each later call too.
  faults_[{path, op}] = error;
}

bool FakeFileSystem::Exists(const fs::path& path) const { return entries_.contains(path); }

// A missing file, a folder and an empty file all give an empty string; Exists tells the first from
// the others.
std::string FakeFileSystem::Contents(const fs::path& path) const {
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.kind == Kind::kFile ? it->second.bytes : "";
}

std::vector<fs::path> FakeFileSystem::Files() const {
  std::vector<fs::path> files;
  for (const auto& [path, entry] : entries_) {
    if (entry.kind == Kind::kFile) files.push_back(path);
  }
  return files;
}

Status FakeFileSystem::Check(const fs::path& path, FileOp op, std::string_view step) {
  auto it = faults_.find({path, op});
  if (it == faults_.end()) return Status();
  return Status::Error(step, it->second);
}

void FakeFileSystem::Record(std::string_view op, const fs::path& path) {
  log_.push_back(std::string(op) + " " + path.string());
}

void FakeFileSystem::Store(const fs::path& path, std::string bytes) {
  Put(path, Kind::kFile).bytes = std::move(bytes);
}

// The entry moves with its id, so after a replacement the target has the identity of the former
// temporary, as a real rename gives it. An entry already at `to` is overwritten, and a missing
// `from` is passed over in silence; RenameNew checks both beforehand.
void FakeFileSystem::Rename(const fs::path& from, const fs::path& to) {
  auto it = entries_.find(from);
  if (it == entries_.end()) return;
  Entry entry = std::move(it->second);
  entries_.erase(it);
  entries_[to] = std::move(entry);
}

// The fault comes before the lookup, so it can be injected on a path that does not exist and hides
// the natural error. *entry is set only on success and points into entries_, so it must be used
// before the entries change.
Status FakeFileSystem::Lookup(const fs::path& path, FileOp op, std::string_view step,
                              const Entry** entry) {
  Status status = Check(path, op, step);
  if (!status.ok()) return status;
  auto it = entries_.find(path);
  if (it == entries_.end()) return Status::Error(step, std::errc::no_such_file_or_directory);
  if (it->second.kind == Kind::kFolder) return Status::Error(step, std::errc::is_a_directory);
  if (it->second.kind == Kind::kOther) return Status::Error(step, NotRegularFileError());
  *entry = &it->second;
  return Status();
}

Status FakeFileSystem::Stat(const fs::path& path, FileInfo* info) {
  Record("stat", path);
  *info = FileInfo();
  Status status = Check(path, FileOp::kStat, "stat");
  if (!status.ok()) return status;
  auto it = entries_.find(path);
  // A missing path is no error: the status is OK and *info keeps its default values.
  if (it == entries_.end()) return Status();
  switch (it->second.kind) {
    case Kind::kFile:
      info->kind = FileKind::kRegular;
      info->size = it->second.bytes.size();
      break;
    case Kind::kFolder:
      info->kind = FileKind::kFolder;
      break;
    case Kind::kOther:
      info->kind = FileKind::kOther;
      break;
  }
  return Status();
}

Status FakeFileSystem::ReadFile(const fs::path& path, std::string* bytes, size_t max_bytes) {
  Record("read-file", path);
  bytes->clear();
  const Entry* entry = nullptr;
  Status status = Lookup(path, FileOp::kOpenRead, "open", &entry);
  if (!status.ok()) return status;
  status = Check(path, FileOp::kRead, "read");
  if (!status.ok()) return status;
  // The limit is inclusive: a file of exactly max_bytes is read. On failure *bytes stays empty, as
  // it was cleared at the start.
  if (entry->bytes.size() > max_bytes) return Status::Error("read", std::errc::file_too_large);
  *bytes = entry->bytes;
  return Status();
}

Status FakeFileSystem::OpenRead(const fs::path& path, std::unique_ptr<ReadStream>* stream) {
  Record("open-read", path);
  const Entry* entry = nullptr;
  Status status = Lookup(path, FileOp::kOpenRead, "open", &entry);
  if (status.ok()) *stream = std::make_unique<FakeReadStream>(*this, path, entry->bytes);
  return status;
}

// The common part of OpenWrite, OpenAppend and OpenReplace; `op` is only the word for the log. The
// target's kind is checked for a replacement too, so replacing a folder fails here and not at the
// rename.
Status FakeFileSystem::OpenForWriting(const fs::path& path, std::string_view op,
                                      std::unique_ptr<WriteStream>* stream, bool append,
                                      bool replace) {
  Record(op, path);
  Status status = Check(path, FileOp::kOpenWrite, "open");
  if (!status.ok()) return status;
  // Opening creates no folders: the parent must be there already. A bare file name has an empty
  // parent, which AddFolder does not add, so it fails here as well.
  auto folder = entries_.find(path.parent_path());
  if (folder == entries_.end() || folder->second.kind != Kind::kFolder) {
    return Status::Error("open", std::errc::no_such_file_or_directory);
  }
  auto it = entries_.find(path);
  if (it != entries_.end() && it->second.kind == Kind::kFolder) {
    return Status::Error("open", std::errc::is_a_directory);
  }
  if (it != entries_.end() && it->second.kind == Kind::kOther) {
    return Status::Error("open", NotRegularFileError());
  }
  fs::path written = path;
  std::string bytes;
  if (replace) {
    written = path.parent_path() / ("." + path.filename().string() + ".tmp.fake");
  } else if (append && it != entries_.end()) {
    bytes = it->second.bytes;
  }
  // The file changes at opening, before any Append: a plain write empties it here. With a
  // replacement only the temporary is created, and the target is untouched until the rename.
  Store(written, bytes);
  *stream = std::make_unique<FakeWriteStream>(*this, path, written, std::move(bytes), replace);
  return Status();
}

// Opens a file beside `path` whose later naming is the caller's task, for instance with RenameNew.
// The stream's faults are still those of `path`, not of the temporary.
Status FakeFileSystem::OpenTemporary(const fs::path& path, std::unique_ptr<WriteStream>* stream,
                                     fs::path* temporary) {
  Record("open-temporary", path);
  Status status = Check(path, FileOp::kOpenWrite, "open");
  if (!status.ok()) return status;
  auto folder = entries_.find(path.parent_path());
  if (folder == entries_.end() || folder->second.kind != Kind::kFolder) {
    return Status::Error("open", std::errc::no_such_file_or_directory);
  }
  *temporary = path.parent_path() / ("." + path.filename().string() + ".tmp.fake");
  Store(*temporary, "");
  *stream = std::make_unique<FakeWriteStream>(*this, path, *temporary, "", false);
  return Status();
}

Status FakeFileSystem::RenameNew(const fs::path& from, const fs::path& to) {
  Record("rename-new", to);
  Status status = Check(to, FileOp::kRename, "rename");
  if (!status.ok()) return status;
  // Anything at the new name refuses the rename, a folder too, and this is reported even when
  // `from` is missing as well.
  if (entries_.contains(to)) return Status::Error("rename", std::errc::file_exists);
  if (!entries_.contains(from)) {
    return Status::Error("rename", std::errc::no_such_file_or_directory);
  }
  Rename(from, to);
  return Status();
}

Status FakeFileSystem::OpenWrite(const fs::path& path, std::unique_ptr<WriteStream>* stream) {
  return OpenForWriting(path, "open-write", stream, false, false);
}

Status FakeFileSystem::OpenAppend(const fs::path& path, std::unique_ptr<WriteStream>* stream) {
  return OpenForWriting(path, "open-append", stream, true, false);
}

Status FakeFileSystem::OpenReplace(const fs::path& path, std::unique_ptr<WriteStream>* stream) {
  return OpenForWriting(path, "open-replace", stream, false, true);
}

Status FakeFileSystem::RemoveFile(const fs::path& path) {
  Record("remove", path);
  Status status = Check(path, FileOp::kRemove, "remove");
  if (!status.ok()) return status;
  auto it = entries_.find(path);
  // Removing what is not there succeeds, so a cleanup can be repeated.
  if (it == entries_.end()) return Status();
  if (it->second.kind == Kind::kFolder) return Status::Error("remove", std::errc::is_a_directory);
  entries_.erase(it);
  return Status();
}

Status FakeFileSystem::MakeFolder(const fs::path& path) {
  Record("make-folder", path);
  Status status = Check(path, FileOp::kMakeFolder, "create the folder");
  if (!status.ok()) return status;
  if (auto it = entries_.find(path); it != entries_.end()) {
    // A folder that exists already is a success, but any other kind under that name is an error.
    // Just one level is made, so a missing parent fails below.
    return it->second.kind == Kind::kFolder
               ? Status()
               : Status::Error("create the folder", std::errc::not_a_directory);
  }
  auto parent = entries_.find(path.parent_path());
  if (parent == entries_.end() || parent->second.kind != Kind::kFolder) {
    return Status::Error("create the folder", std::errc::no_such_file_or_directory);
  }
  Put(path, Kind::kFolder);
  return Status();
}

Status FakeFileSystem::RemoveStaleTemporaries(const fs::path& path) {
  Record("remove-temporaries", path);
  Status status = Check(path, FileOp::kRemove, "remove");
  if (!status.ok()) return status;
  // For "/d/a.txt" the prefix is ".a.txt.tmp.", which matches the ".a.txt.tmp.fake" of the open
  // calls. Only entries directly in the same folder are erased.
  const std::string prefix = "." + path.filename().string() + ".tmp.";
  std::erase_if(entries_, [&](const auto& item) {
    return item.first.parent_path() == path.parent_path() &&
           item.first.filename().string().starts_with(prefix);
  });
  return Status();
}

Status FakeFileSystem::ListFolder(const fs::path& folder, std::vector<fs::path>* names,
                                  size_t max_entries) {
  Record("list", folder);
  names->clear();
  Status status = Check(folder, FileOp::kStat, "list");
  if (!status.ok()) return status;
  auto it = entries_.find(folder);
  if (it == entries_.end()) return Status::Error("list", std::errc::no_such_file_or_directory);
  if (it->second.kind != Kind::kFolder) return Status::Error("list", std::errc::not_a_directory);
  for (const auto& [path, entry] : entries_) {
    // Direct children only. The root is its own parent, so the second test keeps it out of its own
    // list.
    if (path.parent_path() != folder || path == folder) continue;
    // Checked before adding, so exactly max_entries names still succeed; one more empties the
    // list, and the caller never gets a partial one.
    if (names->size() == max_entries) {
      names->clear();
      return Status::Error("list", std::errc::value_too_large);
    }
    names->push_back(path.filename());
  }
  return Status();
}

// Gives two paths the same identity when they lead to the same entry. The fault is looked up under
// the path as given, before any link is followed, and the call leaves no line in the log.
Status FakeFileSystem::Identify(const fs::path& path, FileIdentity* identity) {
  Status status = Check(path, FileOp::kStat, "stat");
  if (!status.ok()) return status;
  // As the system's lookup: a link met on the way is put in its place, and the walk goes on
  // through its target; ".." after a link is the target's parent.
  constexpr int kMaxLinks = 40;
  int links = 0;
  const fs::path start = path.has_root_directory() ? path : current_ / path;
  fs::path at = start.root_path();
  // The parts still to walk, the next one last.
  std::vector<fs::path> rest;
  auto walk_next = [&rest](const fs::path& relative) {
    const size_t end = rest.size();
    for (const fs::path& part : relative) rest.push_back(part);
    // Reverses only the parts just added: with "c" still to walk, "a/b" makes the list c, b, a, so
    // that a comes off the back first and c last.
    std::reverse(rest.begin() + static_cast<std::ptrdiff_t>(end), rest.end());
  };
  walk_next(start.relative_path());
  while (!rest.empty()) {
    const fs::path part = std::move(rest.back());
    rest.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root this stays at the root, which is its own parent.
      at = at.parent_path();
      continue;
    }
    at /= part;
    auto link = links_.find(at);
    if (link == links_.end()) continue;
    // The 41st link fails, which ends the walk when links lead back to each other.
    if (++links > kMaxLinks) return Status::Error("stat", std::errc::too_many_symbolic_link_levels);
    // A relative target counts from the folder that holds the link: "b" in the link "/a/l" means
    // "/a/b". The walk then restarts at the target's root, so links inside the target are followed
    // too.
    const fs::path target =
        link->second.has_root_directory() ? link->second : at.parent_path() / link->second;
    at = target.root_path();
    walk_next(target.relative_path());
  }
  auto it = entries_.find(at);
  if (it == entries_.end()) return Status::Error("stat", std::errc::no_such_file_or_directory);
  *identity = FileIdentity{1, it->second.id};
  return Status();
}

}  // namespace velk
