// Opening the simulator's SQLite database file. The whole file is checked before anything is
// served from it, so that a damaged, truncated, foreign or newer database, or one that cannot
// be written where writes are due, is refused with a message that names the file and says
// which, instead of answering reads with nothing and acknowledging writes it cannot keep.
#ifndef VELKCONS_SIM_DATABASE_FILE_H_
#define VELKCONS_SIM_DATABASE_FILE_H_

#include <string>

#include "platform/status.h"

struct sqlite3;

namespace velk::sim {

// The version of the database's tables that this simulator writes (SQLite's user_version).
constexpr int kDatabaseVersion = 1;

enum class DatabaseAccess {
  kReadWrite,  // creates the file when it is missing
  kReadOnly,   // never writes, also not in a folder or on a medium that cannot be written
};

// Sets `db` to the open database, checked (PRAGMA quick_check) and of a version this simulator
// reads; the caller closes it. Otherwise `db` is null, and the message names the file: Invalid
// for a file that is damaged, not a database, or not the simulator's; an error for one that
// cannot be opened, created or written.
Status OpenDatabase(const std::string& path, DatabaseAccess access, sqlite3** db);

}  // namespace velk::sim

#endif  // VELKCONS_SIM_DATABASE_FILE_H_
