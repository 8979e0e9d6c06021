#include "sim/store.h"

#include <sqlite3.h>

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
static_assert(kDatabaseVersion == 1, "kSchema sets user_version to kDatabaseVersion");

// One prepared statement, finalised with its scope.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      statement_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, int64_t value) {
    if (statement_) sqlite3_bind_int64(statement_, index, value);
  }
  void Bind(int index, const std::string& value) {
    if (statement_) {
      sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

  bool Done(int step, std::string* error) const {
    if (step == SQLITE_DONE || step == SQLITE_ROW) return true;
    *error = std::string("database: ") + sqlite3_errmsg(db_);
    return false;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

bool ParseJson(const std::string& text, const char* table, Json* json, std::string* error) {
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
  Statement select(db, std::string("SELECT data FROM ") + table + " ORDER BY number");
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    Json json;
    if (!ParseJson(select.Text(0), table, &json, error)) return false;
    int32_t number = 0;
    Record record{};
    if (!from_json(json, table, &number, &record, error)) return false;
    (*records)[number] = std::move(record);
  }
  return select.Done(step, error);
}

bool TotalsAsRecord(const Json& json, const std::string& where, int32_t* number,
                    TotalsRecord* totals, std::string* error) {
  if (!TotalsFromJson(json, where, totals, error)) return false;
  *number = totals->plu;
  return true;
}

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error) {
  sqlite3* db = OpenDatabase(path, DatabaseAccess::kReadWrite, error);
  if (db == nullptr) return nullptr;
  std::unique_ptr<Store> store(new Store(db));
  if (!store->Exec("PRAGMA journal_mode=WAL", error) ||
      !store->Exec("PRAGMA synchronous=FULL", error) || !store->Exec(kSchema, error)) {
    store->Exec("ROLLBACK", nullptr);
    *error = path + ": " + *error;
    return nullptr;
  }
  return store;
}

std::unique_ptr<Store> Store::OpenReadOnly(const std::string& path, std::string* error) {
  sqlite3* db = OpenDatabase(path, DatabaseAccess::kReadOnly, error);
  if (db == nullptr) return nullptr;
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() { sqlite3_close(db_); }

bool Store::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = std::string("database: ") + (message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return false;
}

bool Store::PutJson(const char* table, int32_t number, const std::string& json,
                    std::string* error) {
  Statement insert(
      db_, std::string("INSERT OR REPLACE INTO ") + table + " (number, data) VALUES (?1, ?2)");
  insert.Bind(1, number);
  insert.Bind(2, json);
  return insert.Done(insert.Step(), error);
}

bool Store::GetJson(const char* table, int32_t number, std::optional<std::string>* json,
                    std::string* error) {
  Statement select(db_, std::string("SELECT data FROM ") + table + " WHERE number = ?1");
  select.Bind(1, number);
  int step = select.Step();
  if (step == SQLITE_ROW) {
    *json = select.Text(0);
  } else {
    json->reset();
  }
  return select.Done(step, error);
}

template <typename Record, typename FromJson>
bool Store::GetRecord(const char* table, int32_t number, FromJson from_json,
                      std::optional<Record>* record, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::string> text;
  record->reset();
  if (!GetJson(table, number, &text, error)) return false;
  if (!text) return true;
  Json json;
  if (!ParseJson(*text, table, &json, error)) return false;
  int32_t stored_number = 0;
  Record read{};
  if (!from_json(json, table, &stored_number, &read, error)) return false;
  *record = std::move(read);
  return true;
}

bool Store::PutPlu(int32_t number, const PluRecord& plu, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return PutJson("plus", number, PluToJson(number, plu).dump(), error);
}

bool Store::GetPlu(int32_t number, std::optional<PluRecord>* plu, std::string* error) {
  return GetRecord("plus", number, PluFromJson, plu, error);
}

bool Store::PutLabelFormat(int32_t number, const LabelLayout& layout, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return PutJson("label_formats", number, LabelFormatToJson(number, layout).dump(), error);
}

bool Store::GetLabelFormat(int32_t number, std::optional<LabelLayout>* layout, std::string* error) {
  return GetRecord("label_formats", number, LabelFormatFromJson, layout, error);
}

bool Store::PutText(int32_t number, const TextRecord& text, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return PutJson("texts", number, TextToJson(number, text).dump(), error);
}

bool Store::GetText(int32_t number, std::optional<TextRecord>* text, std::string* error) {
  return GetRecord("texts", number, TextFromJson, text, error);
}

bool Store::PutShopName(int32_t number, const ShopNameRecord& shop, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return PutJson("shop_names", number, ShopNameToJson(number, shop).dump(), error);
}

bool Store::GetShopName(int32_t number, std::optional<ShopNameRecord>* shop, std::string* error) {
  return GetRecord("shop_names", number, ShopNameFromJson, shop, error);
}

bool Store::NextTotals(int32_t after, std::optional<TotalsRecord>* totals, bool* more,
                       std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  totals->reset();
  *more = false;
  Statement select(db_, "SELECT data FROM totals WHERE number > ?1 ORDER BY number LIMIT 2");
  select.Bind(1, after);
  int step = select.Step();
  if (step != SQLITE_ROW) return select.Done(step, error);
  Json json;
  TotalsRecord record;
  if (!ParseJson(select.Text(0), "totals", &json, error) ||
      !TotalsFromJson(json, "totals", &record, error)) {
    return false;
  }
  step = select.Step();
  if (!select.Done(step, error)) return false;
  *more = step == SQLITE_ROW;
  *totals = std::move(record);
  return true;
}

bool Store::AppendCommand(int32_t code, bool clear_totals, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement insert(db_, "INSERT INTO commands (code) VALUES (?1)");
  insert.Bind(1, code);
  bool ok = insert.Done(insert.Step(), error) &&
            (!clear_totals || Exec("DELETE FROM totals", error)) && Exec("COMMIT", error);
  if (!ok) Exec("ROLLBACK", nullptr);
  return ok;
}

bool Store::ReadAll(Memory* memory, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Memory read;
  if (!Exec("BEGIN", error)) return false;
  bool ok = ReadTable(db_, "plus", PluFromJson, &read.plus, error) &&
            ReadTable(db_, "label_formats", LabelFormatFromJson, &read.label_formats, error) &&
            ReadTable(db_, "texts", TextFromJson, &read.texts, error) &&
            ReadTable(db_, "shop_names", ShopNameFromJson, &read.shop_names, error) &&
            ReadTable(db_, "totals", TotalsAsRecord, &read.totals, error);
  if (ok) {
    Statement select(db_, "SELECT code FROM commands ORDER BY seq");
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
      read.commands.push_back(static_cast<int32_t>(select.Int(0)));
    }
    ok = select.Done(step, error);
  }
  Exec("COMMIT", nullptr);
  if (ok) *memory = std::move(read);
  return ok;
}

bool Store::Merge(const Memory& memory, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = MergeLocked(memory, error) && Exec("COMMIT", error);
  if (!ok) Exec("ROLLBACK", nullptr);
  return ok;
}

bool Store::MergeLocked(const Memory& memory, std::string* error) {
  for (const auto& [number, plu] : memory.plus) {
    if (!PutJson("plus", number, PluToJson(number, plu).dump(), error)) return false;
  }
  for (const auto& [number, layout] : memory.label_formats) {
    if (!PutJson("label_formats", number, LabelFormatToJson(number, layout).dump(), error)) {
      return false;
    }
  }
  for (const auto& [number, text] : memory.texts) {
    if (!PutJson("texts", number, TextToJson(number, text).dump(), error)) return false;
  }
  for (const auto& [number, shop] : memory.shop_names) {
    if (!PutJson("shop_names", number, ShopNameToJson(number, shop).dump(), error)) return false;
  }
  for (const auto& [plu, totals] : memory.totals) {
    TotalsRecord numbered = totals;
    numbered.plu = plu;
    if (!PutJson("totals", plu, TotalsToJson(numbered).dump(), error)) return false;
  }
  for (int32_t code : memory.commands) {
    Statement insert(db_, "INSERT INTO commands (code) VALUES (?1)");
    insert.Bind(1, code);
    if (!insert.Done(insert.Step(), error)) return false;
  }
  return true;
}

}  // namespace velk::sim
