// The file system of Windows, through the wide API: paths are UTF-16 (std::filesystem::path holds
// them so on Windows), so Windows-1251 and every other name reach the right file whatever the
// system's code page. Files are binary: every byte is written as given, CR LF included. A write
// is made durable with FlushFileBuffers, and a replacement is renamed over the old file with
// MoveFileExW and write-through; Windows has no sync of a folder, and the rename is on disk
// when MoveFileExW returns.
#include "platform/file_system.h"

#include <windows.h>

#include <utility>

#include "platform/buffered_write_stream.h"
#include "platform/file_identity.h"
#include "platform/read_whole.h"
#include "platform/temporary_name.h"
#include "platform/wide_text.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The error codes of the file API as the generic errors that Status speaks, so that both
// builds name a failure alike.
std::errc GenericError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return std::errc::permission_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::errc::device_or_resource_busy;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::errc::no_space_on_device;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::errc::file_exists;
    case ERROR_DIRECTORY:
      return std::errc::not_a_directory;
    case ERROR_FILENAME_EXCED_RANGE:
      return std::errc::filename_too_long;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::errc::not_enough_memory;
    case ERROR_INVALID_PARAMETER:
      return std::errc::invalid_argument;
    case ERROR_INVALID_HANDLE:
      return std::errc::bad_file_descriptor;
    default:
      return std::errc::io_error;
  }
}

Status Failed(std::string_view step, DWORD code = GetLastError()) {
  return Status::Error(step, GenericError(code));
}

// Opens `path` with `access` and `disposition`, and keeps the handle only when it is a file on
// a disk: a folder, a device (CON, NUL, COM1, which every folder seems to hold) or a pipe is
// refused. `size` gets the file's size.
Status OpenRegular(const fs::path& path, DWORD access, DWORD disposition, HANDLE* handle,
                       uint64_t* size) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::Error("open", std::errc::is_a_directory);
  }
  // Reading the attributes is what GetFileSizeEx needs, whatever else the handle may do.
  HANDLE opened = CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Failed("open");
  LARGE_INTEGER length{};
  if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileSizeEx(opened, &length)) {
    CloseHandle(opened);
    return Status::Error("open", NotRegularFileError());
  }
  *handle = opened;
  *size = static_cast<uint64_t>(length.QuadPart);
  return Status();
}

Status WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 30));
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &put, nullptr)) return Failed("write");
    if (put == 0) return Status::Error("write", std::errc::io_error);
    bytes.remove_prefix(put);
  }
  return Status();
}

class WindowsReadStream : public ReadStream {
 public:
  explicit WindowsReadStream(HANDLE handle) : handle_(handle) {}
  ~WindowsReadStream() override { CloseHandle(handle_); }

  Status Read(char* buffer, size_t size, size_t* got) override {
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!ReadFile(handle_, buffer, chunk, &read, nullptr)) {
      *got = 0;
      return Failed("read");
    }
    *got = read;
    return Status();
  }

 private:
  HANDLE handle_;
};

class WindowsWriteStream : public BufferedWriteStream {
 public:
  // `temporary` is set for a replacement of `target`.
  WindowsWriteStream(HANDLE handle, fs::path target, fs::path temporary)
      : BufferedWriteStream(!temporary.empty()),
        handle_(handle),
        target_(std::move(target)),
        temporary_(std::move(temporary)) {}

  ~WindowsWriteStream() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!temporary_.empty() && !committed()) DeleteFileW(temporary_.c_str());
  }

 private:
  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  Status WriteAll(std::string_view bytes) override { return velk::WriteAll(handle_, bytes); }
  Status Sync() override { return FlushFileBuffers(handle_) ? Status() : Failed("sync"); }

  Status Close() override {
    const bool closed = CloseHandle(handle_) != 0;
    const DWORD code = GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? Status() : Failed("close", code);
  }

  // Unlike the C runtime's rename, this replaces an existing file, in one step; with
  // write-through the new name is on disk when it returns.
  Status PutInPlace() override {
    return MoveFileExW(temporary_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? Status()
               : Failed("rename");
  }

  // Windows has no sync of a folder; the rename above is durable already.
  Status SyncName() override { return Status(); }

  HANDLE handle_;
  fs::path target_;
  fs::path temporary_;
};

bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// True while the process `id` runs (or cannot be looked at: then its files are left alone).
bool ProcessRuns(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exit_code = 0;
  const bool runs = !GetExitCodeProcess(process, &exit_code) || exit_code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

class WindowsFileSystem : public FileSystem {
 public:
  Status Stat(const fs::path& path, FileInfo* info) override {
    *info = FileInfo();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD code = GetLastError();
      return IsMissing(code) ? Status() : Failed("stat", code);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      info->kind = FileKind::kFolder;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      info->kind = FileKind::kOther;
    } else {
      info->kind = FileKind::kRegular;
      info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return Status();
  }

  Status ReadFile(const fs::path& path, std::string* bytes, size_t max_bytes) override {
    bytes->clear();
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    Status status = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, &handle, &size);
    if (!status.ok()) return status;
    WindowsReadStream stream(handle);
    return ReadWhole(stream, size, max_bytes, bytes);
  }

  Status OpenRead(const fs::path& path, std::unique_ptr<ReadStream>* stream) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    Status status = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, &handle, &size);
    if (status.ok()) *stream = std::make_unique<WindowsReadStream>(handle);
    return status;
  }

  Status OpenWrite(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    // Emptied only once it is known to be a file on a disk.
    Status status = OpenRegular(path, GENERIC_WRITE, OPEN_ALWAYS, &handle, &size);
    if (!status.ok()) return status;
    if (!SetEndOfFile(handle)) {
      status = Failed("open");
      CloseHandle(handle);
      return status;
    }
    *stream = std::make_unique<WindowsWriteStream>(handle, path, fs::path());
    return Status();
  }

  Status OpenAppend(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    // Appending access: every write goes to the end, even past what other writers added.
    Status status =
        OpenRegular(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, &handle, &size);
    if (status.ok()) *stream = std::make_unique<WindowsWriteStream>(handle, path, fs::path());
    return status;
  }

  Status OpenReplace(const fs::path& path, std::unique_ptr<WriteStream>* stream) override {
    if (path.empty()) return Status::Error("open", std::errc::no_such_file_or_directory);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !IsMissing(GetLastError())) return Failed("open");
    if (exists) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Status::Error("open", std::errc::is_a_directory);
      }
      // A file made read-only is never replaced, even where the folder would allow the rename.
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Status::Error("open", std::errc::permission_denied);
      }
      HANDLE handle = INVALID_HANDLE_VALUE;
      uint64_t size = 0;
      Status writable = OpenRegular(path, GENERIC_WRITE, OPEN_EXISTING, &handle, &size);
      if (!writable.ok()) return writable;
      CloseHandle(handle);
    }
    const fs::path temporary = TemporaryPath(path, GetCurrentProcessId());
    DeleteFileW(temporary.c_str());
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed("open");
    *stream = std::make_unique<WindowsWriteStream>(handle, path, temporary);
    return Status();
  }

  Status OpenTemporary(const fs::path& path, std::unique_ptr<WriteStream>* stream,
                           fs::path* temporary) override {
    if (path.empty()) return Status::Error("open", std::errc::no_such_file_or_directory);
    *temporary = TemporaryPath(path, GetCurrentProcessId());
    DeleteFileW(temporary->c_str());
    HANDLE handle = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed("open");
    *stream = std::make_unique<WindowsWriteStream>(handle, *temporary, fs::path());
    return Status();
  }

  // Without MOVEFILE_REPLACE_EXISTING an existing name is refused in the same step.
  Status RenameNew(const fs::path& from, const fs::path& to) override {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? Status()
                                                                         : Failed("rename");
  }

  Status RemoveFile(const fs::path& path) override {
    if (DeleteFileW(path.c_str()) || IsMissing(GetLastError())) return Status();
    return Failed("remove");
  }

  Status MakeFolder(const fs::path& path) override {
    if (CreateDirectoryW(path.c_str(), nullptr)) return Status();
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return Failed("create the folder", code);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status();
    }
    return Status::Error("create the folder", std::errc::not_a_directory);
  }

  Status RemoveStaleTemporaries(const fs::path& path) override {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder / L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      return IsMissing(code) || code == ERROR_NO_MORE_FILES ? Status() : Failed("list", code);
    }
    Status status;
    do {
      const std::optional<uint32_t> owner = TemporaryOwner(path, fs::path(entry.cFileName));
      // A temporary of a program still running is its own business.
      if (!owner || *owner == GetCurrentProcessId() || ProcessRuns(*owner)) continue;
      if (!DeleteFileW((folder / entry.cFileName).c_str()) && status.ok()) {
        status = Failed("remove");
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return status;
  }

  Status ListFolder(const fs::path& folder, std::vector<fs::path>* names,
                        size_t max_entries) override {
    names->clear();
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder / L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // An empty drive's root has not even "." to find.
      return code == ERROR_NO_MORE_FILES ? Status() : Failed("list", code);
    }
    Status status;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (names->size() == max_entries) {
        status = Status::Error("list", std::errc::value_too_large);
        break;
      }
      names->emplace_back(name);
    } while (FindNextFileW(search, &entry));
    if (status.ok() && GetLastError() != ERROR_NO_MORE_FILES) status = Failed("list");
    FindClose(search);
    if (!status.ok()) names->clear();
    return status;
  }

  fs::path CurrentFolder() override {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return fs::path();
    std::wstring buffer(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, buffer.data());
    if (length == 0 || length >= size) return fs::path();
    buffer.resize(length);
    return fs::path(buffer);
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  static WindowsFileSystem file_system;
  return file_system;
}

Status IdentifyFile(const fs::path& path, FileIdentity* identity) {
  // No access asked for: only the attributes are read. A folder opens only with backup semantics.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed("open");
  BY_HANDLE_FILE_INFORMATION info{};
  Status status;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    status = Status::Error("open", NotRegularFileError());
  } else if (!GetFileInformationByHandle(handle, &info)) {
    status = Failed("open");
  } else {
    identity->volume = info.dwVolumeSerialNumber;
    identity->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(handle);
  return status;
}

std::string FolderEntryKey(const fs::path& path) {
  const std::wstring name = path.filename().wstring();
  if (name.empty()) return std::string();
  // The file systems of Windows compare names in the upper case of no particular language.
  const int length = static_cast<int>(name.size());
  std::wstring upper(name.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length) {
    return Utf8FromWide(name);
  }
  return Utf8FromWide(upper);
}

}  // namespace velk
