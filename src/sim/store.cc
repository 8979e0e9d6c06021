/*
 * Keeps the simulated scale's memory in SQLite, with each record as a row of JSON under its number
 * and the command log as plain rows. A request's call takes the store's mutex, gets its statement
 * from Kept and runs it through a Statement, which resets it before the mutex is released. The
 * conversion between records and JSON lies between the statements and the callers. ReadAll and
 * Merge move a whole Memory within one transaction. Failures come back as false with a text in
 * `error`, and rollbacks pass no `error`, so that the first reason is the one reported.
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
// The schema spells the version as a digit inside the SQL text, so a change of the constant alone
// stops the build here.
static_assert(kDatabaseVersion == 1, "kSchema sets user_version to kDatabaseVersion");

// The SQL of the statements the store keeps, one put and one get for each table of records.
struct TableSql {
  // Goes into the error messages and into the SELECT that ReadTable builds.
  const char* name;
  const char* put;
  // Null for totals, so kTotals cannot be used with GetRecord.
  const char* get;
};
// Kept finds a statement by the address of its text, so calls must pass the pointers of these
// constants. The same SQL written out again elsewhere could have another address and be prepared a
// second time.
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
// The second row is never returned: its presence alone tells NextTotals that more totals follow.
constexpr char kNextTotalsSql[] =
    "SELECT data FROM totals WHERE number > ?1 ORDER BY number LIMIT 2";
// `seq` is left to SQLite, which numbers the rows upwards, so reading by `seq` gives the commands
// in the order they were appended.
constexpr char kAppendCommandSql[] = "INSERT INTO commands (code) VALUES (?1)";

// One use of a statement. A statement prepared for this use alone is finalised when the use
// ends; one the store keeps is reset, since an unfinished statement would keep its transaction
// from committing.
class Statement {
 public:
  // A failed prepare is not reported here: the statement stays null, Step then returns an error
  // code, and Done fetches the message from the connection.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      statement_ = nullptr;
    }
  }
  // `kept` may be null: it could not be prepared, and Step fails.
  Statement(sqlite3* db, sqlite3_stmt* kept) : db_(db), statement_(kept), kept_(true) {}
  // Finalising a null statement does nothing, so a use whose prepare failed needs no check in the
  // first branch.
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(statement_);
    } else if (statement_) {
      sqlite3_reset(statement_);
      // A reset keeps the bindings. Text is bound without a copy, so a kept statement would
      // otherwise go on pointing at a string that its caller has since destroyed.
      sqlite3_clear_bindings(statement_);
    }
  }
  // A copy would finalise or reset the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, int64_t value) {
    if (statement_) sqlite3_bind_int64(statement_, index, value);
  }
  // `value` must outlive the use: it is not copied.
  void Bind(int index, const std::string& value) {
    if (statement_) {
      sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_STATIC);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
  // Valid until the next Step or the end of the use.
  std::string_view Text(int column) const {
    // The text is fetched before its size: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then gives the length of the converted text.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string_view();
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

  // Turns a result of Step into success or a message. A row counts as success as well as the end,
  // so callers that care which it was compare `step` themselves. Call it before anything else runs
  // on the connection, since sqlite3_errmsg describes the latest call only.
  bool Done(int step, std::string* error) const {
    if (step == SQLITE_DONE || step == SQLITE_ROW) return true;
    *error = std::string("database: ") + sqlite3_errmsg(db_);
    return false;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  bool kept_ = false;
};

// Parses with exceptions off: malformed text gives a discarded value, which becomes an error
// naming the table.
bool ParseJson(std::string_view text, const char* table, Json* json, std::string* error) {
  *json = Json::parse(text, nullptr, false);
  if (json->is_discarded()) {
    *error = std::string("database: a record in ") + table + " is not valid JSON";
    return false;
  }
  return true;
}

// Reads every record of `table` in number order into `records`.
template <typename Record, typename FromJson>
bool ReadTable(sqlite3* db, const char* table, FromJson from_json,
               std::map<int32_t, Record>* records, std::string* error) {
  // SQL cannot take a table name as a parameter, so it is joined into the text; it must come from
  // the TableSql constants, not from input. The text is built anew for each call and has no
  // lasting address, hence a statement for this use alone.
  Statement select(db, std::string("SELECT data FROM ") + table + " ORDER BY number");
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    Json json;
    if (!ParseJson(select.Text(0), table, &json, error)) return false;
    // The key in `records` is the number inside the JSON, not the number column, which is not
    // selected.
    int32_t number = 0;
    Record record{};
    if (!from_json(json, table, &number, &record, error)) return false;
    (*records)[number] = std::move(record);
  }
  // The loop ends both at the last row and on an error; only the first is success.
  return select.Done(step, error);
}

// Gives TotalsFromJson the signature ReadTable calls, taking the number from the record's own PLU.
bool TotalsAsRecord(const Json& json, const std::string& where, int32_t* number,
                    TotalsRecord* totals, std::string* error) {
  if (!TotalsFromJson(json, where, totals, error)) return false;
  *number = totals->plu;
  return true;
}

}  // namespace

// Each step needs the one before it: the handle, then the journal settings, then the schema. A
// store is returned only when all have succeeded.
std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error) {
  sqlite3* db = OpenDatabase(path, DatabaseAccess::kReadWrite, error);
  if (db == nullptr) return nullptr;
  // From here the store owns the handle, so the failing return below closes it too.
  std::unique_ptr<Store> store(new Store(db));
  // SQLite does not change these two settings inside a transaction, so they come before kSchema,
  // which begins one.
  if (!store->Exec("PRAGMA journal_mode=WAL", error) ||
      !store->Exec("PRAGMA synchronous=FULL", error) || !store->Exec(kSchema, error)) {
    // If kSchema fails halfway, its transaction is still open and is ended here. If none is open,
    // the rollback merely fails, which is ignored.
    store->Exec("ROLLBACK", nullptr);
    *error = path + ": " + *error;
    return nullptr;
  }
  return store;
}

// Sets no journal mode and creates no tables, because both would write to the database.
std::unique_ptr<Store> Store::OpenReadOnly(const std::string& path, std::string* error) {
  sqlite3* db = OpenDatabase(path, DatabaseAccess::kReadOnly, error);
  if (db == nullptr) return nullptr;
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() {
  // sqlite3_close refuses to close a connection that still has statements, so the kept ones go
  // first.
  for (const auto& [sql, statement] : kept_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

Store::Transaction::~Transaction() {
  // This runs before the member `lock_` is destroyed, so other threads get in only after the
  // rollback.
  if (open_) store_.Exec("ROLLBACK", nullptr);
}

bool Store::Transaction::Begin(std::string* error) {
  // IMMEDIATE takes SQLite's write lock now, so a conflict with another process shows here and not
  // at a later write. After a failure `open_` stays false and the destructor has nothing to undo.
  open_ = store_.Exec("BEGIN IMMEDIATE", error);
  return open_;
}

bool Store::Transaction::Commit(std::string* error) {
  // On failure `open_` stays true, which leaves the rollback to the destructor.
  if (!store_.Exec("COMMIT", error)) return false;
  open_ = false;
  return true;
}

// Runs one or several statements, as in kSchema, and stops at the first that fails. SQLite
// allocates the message, so it must be released with sqlite3_free, which accepts null.
bool Store::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = std::string("database: ") + (message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return false;
}

sqlite3_stmt* Store::Kept(const char* sql) {
  auto [it, added] = kept_.try_emplace(sql, nullptr);
  if (added && sqlite3_prepare_v2(db_, sql, -1, &it->second, nullptr) != SQLITE_OK) {
    sqlite3_finalize(it->second);
    // Without the erase, the null entry would be found by the next call and the statement never
    // tried again.
    kept_.erase(it);
    return nullptr;
  }
  return it->second;
}

// The caller must hold `mutex_`, since the kept statement is shared by all threads. `json` is
// bound without a copy and outlives `insert` because it belongs to the caller.
bool Store::PutJson(const char* sql, int32_t number, const std::string& json, std::string* error) {
  Statement insert(db_, Kept(sql));
  insert.Bind(1, number);
  insert.Bind(2, json);
  return insert.Done(insert.Step(), error);
}

template <typename Record, typename FromJson>
bool Store::GetRecord(const char* table, const char* sql, int32_t number, FromJson from_json,
                      std::optional<Record>* record, std::string* error) {
  // Declared before `select`, so it is destroyed after it: the shared statement is reset while the
  // mutex is still held.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  record->reset();
  Statement select(db_, Kept(sql));
  select.Bind(1, number);
  int step = select.Step();
  // No row ends in SQLITE_DONE, so an unknown number returns true with `record` empty; an error
  // returns false.
  if (step != SQLITE_ROW) return select.Done(step, error);
  Json json;
  if (!ParseJson(select.Text(0), table, &json, error)) return false;
  int32_t stored_number = 0;
  Record read{};
  if (!from_json(json, table, &stored_number, &read, error)) return false;
  *record = std::move(read);
  return true;
}

// The number is stored twice, as the row's key and inside the JSON. GetPlu finds the row by the
// key, while ReadAll takes the number from the JSON, so both must be the same.
bool Store::PutPlu(int32_t number, const PluRecord& plu, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kPlus.put, number, PluJson(number, plu), error);
}

// Takes no lock itself; GetRecord does.
bool Store::GetPlu(int32_t number, std::optional<PluRecord>* plu, std::string* error) {
  return GetRecord(kPlus.name, kPlus.get, number, PluFromJson, plu, error);
}

bool Store::PutLabelFormat(int32_t number, const LabelLayout& layout, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kLabelFormats.put, number, LabelFormatJson(number, layout), error);
}

bool Store::GetLabelFormat(int32_t number, std::optional<LabelLayout>* layout, std::string* error) {
  return GetRecord(kLabelFormats.name, kLabelFormats.get, number, LabelFormatFromJson, layout,
                   error);
}

bool Store::PutText(int32_t number, const TextRecord& text, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kTexts.put, number, TextJson(number, text), error);
}

bool Store::GetText(int32_t number, std::optional<TextRecord>* text, std::string* error) {
  return GetRecord(kTexts.name, kTexts.get, number, TextFromJson, text, error);
}

bool Store::PutShopName(int32_t number, const ShopNameRecord& shop, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PutJson(kShopNames.put, number, ShopNameJson(number, shop), error);
}

bool Store::GetShopName(int32_t number, std::optional<ShopNameRecord>* shop, std::string* error) {
  return GetRecord(kShopNames.name, kShopNames.get, number, ShopNameFromJson, shop, error);
}

bool Store::NextTotals(int32_t after, std::optional<TotalsRecord>* totals, bool* more,
                       std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  totals->reset();
  *more = false;
  Statement select(db_, Kept(kNextTotalsSql));
  select.Bind(1, after);
  int step = select.Step();
  if (step != SQLITE_ROW) return select.Done(step, error);
  Json json;
  TotalsRecord record;
  // The first row is decoded before the second Step, which invalidates its text.
  if (!ParseJson(select.Text(0), kTotals.name, &json, error) ||
      !TotalsFromJson(json, kTotals.name, &record, error)) {
    return false;
  }
  // With totals for PLUs 7 and 9, `after` 5 gives 7 with `more` true, `after` 7 gives 9 with
  // `more` false, and `after` 9 gives no record.
  step = select.Step();
  if (!select.Done(step, error)) return false;
  *more = step == SQLITE_ROW;
  *totals = std::move(record);
  return true;
}

bool Store::AppendCommand(int32_t code, bool clear_totals, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A savepoint is a transaction of its own outside a Transaction, and part of it inside one.
  if (!Exec("SAVEPOINT command", error)) return false;
  bool ok;
  {
    // The block ends the insert before the savepoint is released, as an unfinished statement could
    // hold up the commit.
    Statement insert(db_, Kept(kAppendCommandSql));
    insert.Bind(1, code);
    ok = insert.Done(insert.Step(), error);
  }
  ok = ok && (!clear_totals || Exec("DELETE FROM totals", error)) && Exec("RELEASE command", error);
  if (!ok) {
    // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE must follow.
    // Earlier writes of an enclosing Transaction are kept.
    Exec("ROLLBACK TO command", nullptr);
    Exec("RELEASE command", nullptr);
  }
  return ok;
}

bool Store::ReadAll(Memory* memory, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Memory read;
  // One transaction around all the reads shows them the same state, even if another process writes
  // meanwhile. SQLite refuses a nested BEGIN, so this must not be called inside a Transaction.
  if (!Exec("BEGIN", error)) return false;
  bool ok = ReadTable(db_, kPlus.name, PluFromJson, &read.plus, error) &&
            ReadTable(db_, kLabelFormats.name, LabelFormatFromJson, &read.label_formats, error) &&
            ReadTable(db_, kTexts.name, TextFromJson, &read.texts, error) &&
            ReadTable(db_, kShopNames.name, ShopNameFromJson, &read.shop_names, error) &&
            ReadTable(db_, kTotals.name, TotalsAsRecord, &read.totals, error);
  if (ok) {
    Statement select(db_, "SELECT code FROM commands ORDER BY seq");
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
      read.commands.push_back(static_cast<int32_t>(select.Int(0)));
    }
    ok = select.Done(step, error);
  }
  Exec("COMMIT", nullptr);
  // `memory` is replaced only after everything was read; on failure it keeps its old content.
  if (ok) *memory = std::move(read);
  return ok;
}

bool Store::Merge(const Memory& memory, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Inside a Transaction this BEGIN fails, and the early return leaves the outer transaction
  // alone.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = MergeLocked(memory, error) && Exec("COMMIT", error);
  if (!ok) Exec("ROLLBACK", nullptr);
  return ok;
}

// Needs the mutex and the transaction of Merge. It returns at the first failure and leaves undoing
// the earlier writes to Merge.
bool Store::MergeLocked(const Memory& memory, std::string* error) {
  for (const auto& [number, plu] : memory.plus) {
    if (!PutJson(kPlus.put, number, PluJson(number, plu), error)) return false;
  }
  for (const auto& [number, layout] : memory.label_formats) {
    if (!PutJson(kLabelFormats.put, number, LabelFormatJson(number, layout), error)) {
      return false;
    }
  }
  for (const auto& [number, text] : memory.texts) {
    if (!PutJson(kTexts.put, number, TextJson(number, text), error)) return false;
  }
  for (const auto& [number, shop] : memory.shop_names) {
    if (!PutJson(kShopNames.put, number, ShopNameJson(number, shop), error)) return false;
  }
  for (const auto& [plu, totals] : memory.totals) {
    // TotalsJson takes the PLU from the record, so the copy gets the map's key: an entry under 12
    // whose `plu` is 0 is stored as 12 in both the row and the JSON.
    TotalsRecord numbered = totals;
    numbered.plu = plu;
    if (!PutJson(kTotals.put, plu, TotalsJson(numbered), error)) return false;
  }
  // Commands are added, not replaced: merging a memory with three commands twice leaves six rows.
  for (int32_t code : memory.commands) {
    Statement insert(db_, Kept(kAppendCommandSql));
    insert.Bind(1, code);
    if (!insert.Done(insert.Step(), error)) return false;
  }
  return true;
}

}  // namespace velk::sim
