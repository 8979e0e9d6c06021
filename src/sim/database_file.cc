#include "sim/database_file.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file_system.h"

namespace velk::sim {
namespace {

constexpr char kMemory[] = ":memory:";
// The first problem quick_check names is enough to tell what is wrong.
constexpr size_t kMaxDamageText = 200;

// The text of the first row of `sql`'s result (empty when there is none), or SQLite's
// extended result code of the failure.
int FirstRow(sqlite3* db, const char* sql, std::string* text) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  text->clear();
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(statement, 0);
      if (value != nullptr) *text = reinterpret_cast<const char*>(value);
    }
    if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return code;
}

// `path` as a URI that SQLite reads back unchanged, so that parameters can follow it.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

// ", truncated: ..." when the file is shorter than the pages its header counts. A file whose
// header cannot be read gets no such note: the message it adds to says what is wrong already.
std::string Truncation(const std::string& path) {
  FileSystem& files = FileSystem::Default();
  FileInfo info;
  std::unique_ptr<ReadStream> in;
  if (!files.Stat(path, &info).ok() || !files.OpenRead(path, &in).ok()) return "";
  unsigned char header[100];
  size_t got = 0;
  if (!in->Read(reinterpret_cast<char*>(header), sizeof header, &got).ok() || got < sizeof header) {
    return "";
  }
  uint64_t page_bytes = uint64_t{header[16]} << 8 | header[17];
  if (page_bytes == 1) page_bytes = 65536;
  const uint64_t pages = uint64_t{header[28]} << 24 | uint64_t{header[29]} << 16 |
                         uint64_t{header[30]} << 8 | header[31];
  const uint64_t size = info.size;
  if (size >= page_bytes * pages) return "";
  return ", truncated: " + std::to_string(size) + " of the " + std::to_string(page_bytes * pages) +
         " bytes its header counts";
}

std::string Damaged(const std::string& path, const std::string& what) {
  return path + " is damaged" + Truncation(path) + " (" + what.substr(0, kMaxDamageText) + ")";
}

// Why a file that SQLite could only open for reading cannot be written. The file exists, so
// opening it to append creates nothing and, with nothing appended, changes nothing.
std::string WhyReadOnly(const std::string& path) {
  std::unique_ptr<WriteStream> probe;
  const Status opened = FileSystem::Default().OpenAppend(path, &probe);
  if (opened.ok()) return path + " cannot be written";
  const std::error_code why = opened.code();
  if (why == std::errc::read_only_file_system) return path + " is on a read-only medium";
  return path + " is read-only (" + why.message() + ")";
}

// Why an open failed: a file that cannot be created says why.
Status OpenFailure(const std::string& path, sqlite3* db) {
  FileSystem& files = FileSystem::Default();
  FileInfo info;
  if (path != kMemory && (!files.Stat(path, &info).ok() || info.kind == FileKind::kMissing)) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string cannot = "cannot create database " + path + ": ";
    FileInfo folder_info;
    if (!folder.empty()) {
      // A folder that cannot be looked at is not said to be missing.
      const Status looked = files.Stat(folder, &folder_info);
      if (!looked.ok()) return looked.Within(cannot + folder.string());
      if (folder_info.kind != FileKind::kFolder) {
        return Status::Error(cannot + "the folder " + folder.string() + " does not exist");
      }
    }
    return Status::Error(cannot + "its folder cannot be written");
  }
  return Status::Error("cannot open database " + path + ": " +
                       (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Why a first read failed with `code`.
Status ReadFailure(const std::string& path, sqlite3* db, int code) {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return Status::Invalid(path + " is not an SQLite database");
    case SQLITE_CORRUPT:
      return Status::Invalid(Damaged(path, sqlite3_errmsg(db)));
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
      return Status::Error("cannot use " + path +
                           ": its folder cannot be written, and the database needs its -wal and "
                           "-shm files beside it");
    default:
      return Status::Error("cannot read " + path + ": " + sqlite3_errmsg(db));
  }
}

Status Open(const std::string& name, int flags, const std::string& path, sqlite3** db) {
  if (sqlite3_open_v2(name.c_str(), db, flags, nullptr) != SQLITE_OK) {
    Status failure = OpenFailure(path, *db);
    sqlite3_close(*db);
    *db = nullptr;
    return failure;
  }
  sqlite3_extended_result_codes(*db, 1);
  sqlite3_busy_timeout(*db, 5000);
  return Status();
}

// Checks the open database.
Status Check(const std::string& path, sqlite3* db, int version_read, const std::string& version,
             DatabaseAccess access) {
  if (version_read != SQLITE_OK) return ReadFailure(path, db, version_read);
  const long long found = std::strtoll(version.c_str(), nullptr, 10);
  if (found < 0 || found > kDatabaseVersion) {
    return Status::Invalid(path + " has version " + std::to_string(found) +
                           ", and this simulator reads version " +
                           std::to_string(kDatabaseVersion) +
                           ": a database of a newer simulator, or of another program");
  }
  if (found == 0 && access == DatabaseAccess::kReadOnly && path != kMemory) {
    return Status::Invalid(path +
                           " is not a simulator database: it holds none of the simulator's tables");
  }
  std::string damage;
  const int checked = FirstRow(db, "PRAGMA quick_check(1)", &damage);
  if (checked != SQLITE_OK) return ReadFailure(path, db, checked);
  if (damage != "ok") {
    for (char& c : damage) {
      if (c == '\n') c = ' ';
    }
    return Status::Invalid(Damaged(path, "quick_check: " + damage));
  }
  return Status();
}

}  // namespace

Status OpenDatabase(const std::string& path, DatabaseAccess access, sqlite3** db) {
  *db = nullptr;
  const bool read_only = access == DatabaseAccess::kReadOnly;
  const int flags = SQLITE_OPEN_NOMUTEX |
                    (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* open = nullptr;
  if (Status opened = Open(path, flags, path, &open); !opened.ok()) return opened;
  // SQLite falls back to reading alone when the file cannot be written.
  if (!read_only && sqlite3_db_readonly(open, "main") == 1) {
    sqlite3_close(open);
    return Status::Error("cannot store writes: " + WhyReadOnly(path));
  }
  std::string version;
  int version_read = FirstRow(open, "PRAGMA user_version", &version);
  const int primary = version_read & 0xFF;
  // A log that cannot be looked at may be there.
  FileInfo wal;
  const bool no_wal =
      FileSystem::Default().Stat(path + "-wal", &wal).ok() && wal.kind == FileKind::kMissing;
  if (read_only && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) && no_wal) {
    // A folder that cannot be written cannot take the -shm file that readers share. Without a
    // write-ahead log beside it, the file alone holds every committed write.
    sqlite3_close(open);
    if (Status reopened =
            Open(FileUri(path) + "?immutable=1", flags | SQLITE_OPEN_URI, path, &open);
        !reopened.ok()) {
      return reopened;
    }
    version_read = FirstRow(open, "PRAGMA user_version", &version);
  }
  if (Status checked = Check(path, open, version_read, version, access); !checked.ok()) {
    sqlite3_close(open);
    return checked;
  }
  *db = open;
  return Status();
}

}  // namespace velk::sim
