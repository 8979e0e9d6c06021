/*
 * Keeps a scale's records as JSON text in SQLite, one row per number in a table for each kind, and
 * the codes of its commands as rows in the order they came. A write turns the record into JSON and
 * runs a statement kept for its SQL; a read takes the text back through the parser and the kind's
 * decoder, and either can refuse it. Statement carries one use of a prepared statement and keeps
 * the first failure, so that callers bind, step and ask once at the end how it went. Reads and
 * writes share the connection and the map of kept statements, and hold the recursive mutex while
 * they use them.
 */
#include "sim/store.h"

#include <sqlite3.h>

#include <string_view>
#include <utility>

#include "sim/database_file.h"
#include "sim/record_json.h"

namespace velk::sim {
namespace {

// The tables and the version, set up in one transaction, so that no crash leaves tables
// without their version.
constexpr char kSchema[] =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS plus (number INTEGER PRIMARY KEY, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS label_formats (number INTEGER PRIMARY KEY, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS texts (number INTEGER PRIMARY KEY, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS shop_names (number INTEGER PRIMARY KEY, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS totals (number INTEGER PRIMARY KEY, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS commands (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " code INTEGER NOT NULL);"
    "PRAGMA user_version=1;"
    "COMMIT;";
// The version is written out inside the SQL text, where the constant cannot reach, so changing one
// without the other stops the build.
static_assert(kDatabaseVersion == 1, "kSchema sets user_version to kDatabaseVersion");

// The SQL of the statements the store keeps, one put and one get for each table of records.
struct TableSql {
  // Goes into the SQL that ReadTable builds as well as into the messages about a bad record.
  const char* name;
  // ?1 is the number, ?2 the JSON text. A second put of the same number replaces the row.
  const char* put;
  // Gives one row at most, number being the primary key.
  const char* get;
};
constexpr TableSql kPlus{"plus", "INSERT OR REPLACE INTO plus (number, data) VALUES (?1, ?2)",
                         "SELECT data FROM plus WHERE number = ?1"};
constexpr TableSql kLabelFormats{
    "label_formats", "INSERT OR REPLACE INTO label_formats (number, data) VALUES (?1, ?2)",
    "SELECT data FROM label_formats WHERE number = ?1"};
constexpr TableSql kTexts{"texts", "INSERT OR REPLACE INTO texts (number, data) VALUES (?1, ?2)",
                          "SELECT data FROM texts WHERE number = ?1"};
constexpr TableSql kShopNames{"shop_names",
                              "INSERT OR REPLACE INTO shop_names (number, data) VALUES (?1, ?2)",
                              "SELECT data FROM shop_names WHERE number = ?1"};
// Totals are read in PLU order only (kNextTotalsSql).
constexpr TableSql kTotals{"totals", "INSERT OR REPLACE INTO totals (number, data) VALUES (?1, ?2)",
                           nullptr};
// The first row is the answer; the second is fetched to learn whether anything follows. With
// totals for PLUs 3, 7 and 9, ?1 = 3 gives 7 and 9, while ?1 = 7 gives 9 alone.
constexpr char kNextTotalsSql[] =
    "SELECT data FROM totals WHERE number > ?1 ORDER BY number LIMIT 2";
// SQLite assigns seq, and AUTOINCREMENT keeps it rising, so ordering by seq gives the order of
// appending.
constexpr char kAppendCommandSql[] = "INSERT INTO commands (code) VALUES (?1)";

// SQLite's refusal, in its words.
Status DatabaseError(const char* why) { return Status::Error(std::string("database: ") + why); }

// One use of a statement. A statement prepared for this use alone is finalised when the use
// ends; one the store keeps is reset, since an unfinished statement would keep its transaction
// from committing. A prepare or a bind that fails makes Step fail with its reason.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    // A failed prepare leaves the statement null, which the destructor may still finalise: SQLite
    // ignores a null there.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) Refused();
  }
  // `kept` is null when it could not be prepared, SQLite's last failure saying why.
  Statement(sqlite3* db, sqlite3_stmt* kept) : db_(db), statement_(kept), kept_(true) {
    // The reason is read from the connection, so nothing may use the connection between the failed
    // prepare in Kept and this line.
    if (kept == nullptr) Refused();
  }
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(statement_);
    } else if (statement_) {
      // The result of the reset would repeat the error of the last step, which Done has already
      // reported, so it is dropped.
      sqlite3_reset(statement_);
      // Bound text still points into the caller's string, which may be gone before the kept
      // statement is used again.
      sqlite3_clear_bindings(statement_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, int64_t value) {
    // Parameters count from 1. After a failure this does nothing, so the first reason stands until
    // Done returns it.
    if (failure_.ok() && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) Refused();
  }
  // `value` must outlive the use: it is not copied.
  void Bind(int index, const std::string& value) {
    if (failure_.ok() &&
        sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
      Refused();
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return failure_.ok() ? sqlite3_step(statement_) : SQLITE_ERROR; }
  // Valid until the next Step or the end of the use.
  std::string_view Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    // Asked after the text, since sqlite3_column_text may convert the value and the size must be
    // that of the converted form.
    int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string_view();
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

  // Ok when `step` gave a row or ended the statement.
  Status Done(int step) const {
    if (step == SQLITE_DONE || step == SQLITE_ROW) return Status();
    // A kept failure comes first, as Step then never reached SQLite; without one the step itself
    // failed, and the connection still holds its message.
    return failure_.ok() ? DatabaseError(sqlite3_errmsg(db_)) : failure_;
  }

 private:
  // Keeps the reason at once: a later call on the connection would replace it.
  void Refused() { failure_ = DatabaseError(sqlite3_errmsg(db_)); }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  // Whether the Store's map owns the statement, which decides between a reset and a finalise at
  // the end.
  bool kept_ = false;
  Status failure_;
};

Status ParseJson(std::string_view text, const char* table, Json* json) {
  *json = Json::parse(text, nullptr, false);
  // Parsing runs with exceptions off, so broken or empty text comes back as a discarded value.
  if (json->is_discarded()) {
    return Status::Invalid(std::string("database: a record in ") + table + " is not valid JSON");
  }
  return Status();
}

// Reads every record of `table` in number order into `records`.
template <typename Record, typename FromJson>
Status ReadTable(sqlite3* db, const char* table, FromJson from_json,
                 std::map<int32_t, Record>* records) {
  // A table name cannot be a bound parameter, so it is joined into the text, and the statement is
  // prepared for this use alone.
  Statement select(db, std::string("SELECT data FROM ") + table + " ORDER BY number");
  int step;
  // An error ends the loop just as the last row does; Done tells the two apart afterwards.
  while ((step = select.Step()) == SQLITE_ROW) {
    Json json;
    if (Status parsed = ParseJson(select.Text(0), table, &json); !parsed.ok()) return parsed;
    int32_t number = 0;
    Record record{};
    // The record is filed under the number its JSON gives, as the number column is used for the
    // order alone.
    if (Status read = from_json(json, table, &number, &record); !read.ok()) return read;
    (*records)[number] = std::move(record);
  }
  return select.Done(step);
}

// Gives TotalsFromJson the shape ReadTable calls: totals carry their number inside the record, as
// plu.
Status TotalsAsRecord(const Json& json, const std::string& where, int32_t* number,
                      TotalsRecord* totals) {
  Status read = TotalsFromJson(json, where, totals);
  if (read.ok()) *number = totals->plu;
  return read;
}

}  // namespace

Status Store::Open(const std::string& path, std::unique_ptr<Store>* store) {
  store->reset();
  sqlite3* db = nullptr;
  if (Status opened = OpenDatabase(path, DatabaseAccess::kReadWrite, &db); !opened.ok()) {
    return opened;
  }
  // The Store takes the connection before the set-up, so each return below closes it.
  std::unique_ptr<Store> opened(new Store(db));
  // The journal mode cannot change to WAL inside a transaction, so this comes before the schema's
  // BEGIN.
  Status set_up = opened->Exec("PRAGMA journal_mode=WAL");
  // This setting belongs to the connection, not to the file, and has to be made at each open.
  if (set_up.ok()) set_up = opened->Exec("PRAGMA synchronous=FULL");
  // Runs at each open; IF NOT EXISTS leaves tables that are already there, and their rows, as they
  // are.
  if (set_up.ok()) set_up = opened->Exec(kSchema);
  if (!set_up.ok()) {
    opened->Abandon("ROLLBACK");
    return set_up.Within(path);
  }
  *store = std::move(opened);
  return Status();
}

Status Store::OpenReadOnly(const std::string& path, std::unique_ptr<Store>* store) {
  store->reset();
  sqlite3* db = nullptr;
  Status opened = OpenDatabase(path, DatabaseAccess::kReadOnly, &db);
  // No journal mode and no schema here: both may write, which this connection cannot.
  if (opened.ok()) store->reset(new Store(db));
  return opened;
}

Store::~Store() {
  // Must come before the close: sqlite3_close refuses a connection that still has statements and
  // leaves it open.
  for (const auto& [sql, statement] : kept_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

Store::Transaction::~Transaction() {
  // The lock is a member and is released after this body, so no other thread gets in before the
  // rollback is done.
  if (open_) store_.Abandon("ROLLBACK");
}

Status Store::Transaction::Begin() {
  // IMMEDIATE asks for the write lock now, so a database busy with another writer refuses here and
  // not halfway through the writes.
  Status begun = store_.Exec("BEGIN IMMEDIATE");
  open_ = begun.ok();
  return begun;
}

Status Store::Transaction::Commit() {
  Status committed = store_.Exec("COMMIT");
  // After a failed commit open_ stays true, and the destructor rolls back.
  if (committed.ok()) open_ = false;
  return committed;
}

Status Store::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return Status();
  // SQLite may leave the message null, for instance when memory is short; the connection's own
  // text stands in.
  Status failed = DatabaseError(message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return failed;
}

void Store::Abandon(const char* sql) { Exec(sql); }

sqlite3_stmt* Store::Kept(const char* sql) {
  // The key is the address, not the characters, so callers pass the constants above; a text built
  // at run time would leave a dangling key.
  auto [it, added] = kept_.try_emplace(sql, nullptr);
  if (added && sqlite3_prepare_v2(db_, sql, -1, &it->second, nullptr) != SQLITE_OK) {
    sqlite3_finalize(it->second);
    // Without this the null entry would be found next time, and the statement would never be
    // prepared again.
    kept_.erase(it);
    return nullptr;
  }
  return it->second;
}

// Takes no lock: the Put calls and Merge hold it already.
Status Store::PutJson(const char* sql, int32_t number, const std::string& json) {
  Statement insert(db_, Kept(sql));
  insert.Bind(1, number);
  insert.Bind(2, json);
  return insert.Done(insert.Step());
}

template <typename Record, typename FromJson>
Status Store::GetRecord(const char* table, const char* sql, int32_t number, FromJson from_json,
                        std::optional<Record>* record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  record->reset();
  Statement select(db_, Kept(sql));
  select.Bind(1, number);
  int step = select.Step();
  // No row is not a failure: SQLITE_DONE gives Ok with the record left empty, which is how a
  // number the scale does not hold is told.
  if (step != SQLITE_ROW) return select.Done(step);
  Json json;
  if (Status parsed = ParseJson(select.Text(0), table, &json); !parsed.ok()) return parsed;
  int32_t stored_number = 0;
  // Decoded into a local first, so a record that fails halfway leaves the caller's empty.
  Record read{};
  if (Status decoded = from_json(json, table, &stored_number, &read); !decoded.ok()) {
    return decoded;
  }
  *record = std::move(read);
  return Status();
}

Status Store::PutPlu(int32_t number, const PluRecord& plu) {
  // Locked here because PutJson does not lock; the Get calls leave that to GetRecord.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kPlus.put, number, PluJson(number, plu));
}

Status Store::GetPlu(int32_t number, std::optional<PluRecord>* plu) {
  return GetRecord(kPlus.name, kPlus.get, number, PluFromJson, plu);
}

Status Store::PutLabelFormat(int32_t number, const LabelLayout& layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kLabelFormats.put, number, LabelFormatJson(number, layout));
}

Status Store::GetLabelFormat(int32_t number, std::optional<LabelLayout>* layout) {
  return GetRecord(kLabelFormats.name, kLabelFormats.get, number, LabelFormatFromJson, layout);
}

Status Store::PutText(int32_t number, const TextRecord& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kTexts.put, number, TextJson(number, text));
}

Status Store::GetText(int32_t number, std::optional<TextRecord>* text) {
  return GetRecord(kTexts.name, kTexts.get, number, TextFromJson, text);
}

Status Store::PutShopName(int32_t number, const ShopNameRecord& shop) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kShopNames.put, number, ShopNameJson(number, shop));
}

Status Store::GetShopName(int32_t number, std::optional<ShopNameRecord>* shop) {
  return GetRecord(kShopNames.name, kShopNames.get, number, ShopNameFromJson, shop);
}

Status Store::NextTotals(int32_t after, std::optional<TotalsRecord>* totals, bool* more) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  totals->reset();
  *more = false;
  Statement select(db_, Kept(kNextTotalsSql));
  select.Bind(1, after);
  int step = select.Step();
  if (step != SQLITE_ROW) return select.Done(step);
  Json json;
  TotalsRecord record;
  // Decoded before the second step, which ends the life of the text behind the view.
  Status read = ParseJson(select.Text(0), kTotals.name, &json);
  if (read.ok()) read = TotalsFromJson(json, kTotals.name, &record);
  if (!read.ok()) return read;
  // Looks for a follower. With totals for PLUs 3 and 7, after = 3 returns 7 and this step finds no
  // row, so `more` stays false; after = 7 has already returned above with nothing.
  step = select.Step();
  if (Status done = select.Done(step); !done.ok()) return done;
  *more = step == SQLITE_ROW;
  *totals = std::move(record);
  return Status();
}

Status Store::AppendCommand(int32_t code, bool clear_totals) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A savepoint is a transaction of its own outside a Transaction, and part of it inside one.
  if (Status saved = Exec("SAVEPOINT command"); !saved.ok()) return saved;
  Status appended;
  {
    // The block ends the use of the insert, and so resets it, before the savepoint is released.
    Statement insert(db_, Kept(kAppendCommandSql));
    insert.Bind(1, code);
    appended = insert.Done(insert.Step());
  }
  if (appended.ok() && clear_totals) appended = Exec("DELETE FROM totals");
  if (appended.ok()) appended = Exec("RELEASE command");
  if (!appended.ok()) {
    // ROLLBACK TO undoes the writes but leaves the savepoint standing; the RELEASE after it takes
    // it away, so that an enclosing transaction can go on.
    Abandon("ROLLBACK TO command");
    Abandon("RELEASE command");
  }
  return appended;
}

Status Store::ReadAll(Memory* memory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Memory read;
  // One read transaction around all the selects, so they see the same state even if another
  // process writes meanwhile.
  if (Status begun = Exec("BEGIN"); !begun.ok()) return begun;
  Status status = ReadTable(db_, kPlus.name, PluFromJson, &read.plus);
  if (status.ok()) {
    status = ReadTable(db_, kLabelFormats.name, LabelFormatFromJson, &read.label_formats);
  }
  if (status.ok()) status = ReadTable(db_, kTexts.name, TextFromJson, &read.texts);
  if (status.ok()) status = ReadTable(db_, kShopNames.name, ShopNameFromJson, &read.shop_names);
  if (status.ok()) status = ReadTable(db_, kTotals.name, TotalsAsRecord, &read.totals);
  if (status.ok()) {
    Statement select(db_, "SELECT code FROM commands ORDER BY seq");
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
      read.commands.push_back(static_cast<int32_t>(select.Int(0)));
    }
    status = select.Done(step);
  }
  // The transaction only read: its end changes nothing, whatever SQLite answers.
  Abandon("COMMIT");
  if (status.ok()) *memory = std::move(read);
  return status;
}

Status Store::Merge(const Memory& memory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Status begun = Exec("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  Status merged = MergeLocked(memory);
  if (merged.ok()) merged = Exec("COMMIT");
  // Reached after a failed put and after a failed COMMIT alike, so no transaction stays open for
  // the next call.
  if (!merged.ok()) Abandon("ROLLBACK");
  return merged;
}

// Stops at the first failure and leaves the rollback to Merge, which holds the lock and the
// transaction.
Status Store::MergeLocked(const Memory& memory) {
  for (const auto& [number, plu] : memory.plus) {
    if (Status put = PutJson(kPlus.put, number, PluJson(number, plu)); !put.ok()) return put;
  }
  for (const auto& [number, layout] : memory.label_formats) {
    Status put = PutJson(kLabelFormats.put, number, LabelFormatJson(number, layout));
    if (!put.ok()) return put;
  }
  for (const auto& [number, text] : memory.texts) {
    if (Status put = PutJson(kTexts.put, number, TextJson(number, text)); !put.ok()) return put;
  }
  for (const auto& [number, shop] : memory.shop_names) {
    Status put = PutJson(kShopNames.put, number, ShopNameJson(number, shop));
    if (!put.ok()) return put;
  }
  for (const auto& [plu, totals] : memory.totals) {
    TotalsRecord numbered = totals;
    // The map's key wins over the number in the record, since ReadAll files totals by the plu in
    // their JSON: key 12 with plu 0 is stored as plu 12.
    numbered.plu = plu;
    if (Status put = PutJson(kTotals.put, plu, TotalsJson(numbered)); !put.ok()) return put;
  }
  // Commands have no number to replace by, so merging the same memory twice leaves its records
  // single and its commands doubled.
  for (int32_t code : memory.commands) {
    Statement insert(db_, Kept(kAppendCommandSql));
    insert.Bind(1, code);
    if (Status put = insert.Done(insert.Step()); !put.ok()) return put;
  }
  return Status();
}

}  // namespace velk::sim
