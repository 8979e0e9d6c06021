// The simulated scale's memory in SQLite. A write outside a Transaction is one transaction of
// its own, committed before the call returns (WAL journal, synchronous=FULL), so that an
// acknowledged write survives a killed simulator. One Store serves all connections: its calls
// are serialised. The statements it runs for each request are prepared once and kept.
#ifndef VELKCONS_SIM_STORE_H_
#define VELKCONS_SIM_STORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "sim/memory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velk::sim {

class Store {
 public:
  // Opens or creates the database at `path`; ":memory:" keeps nothing after the process. A
  // database that is damaged, not the simulator's, or cannot be written is refused.
  static std::unique_ptr<Store> Open(const std::string& path, std::string* error);
  // Opens the database at `path` for ReadAll alone; it may be read-only, also its folder.
  static std::unique_ptr<Store> OpenReadOnly(const std::string& path, std::string* error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Makes the calls on the store from its thread one transaction, with one commit for all their
  // writes; a transaction not committed is rolled back when it ends. Calls from other threads
  // wait until it ends.
  class Transaction {
   public:
    explicit Transaction(Store& store) : store_(store), lock_(store.mutex_) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Begin(std::string* error);
    // After a failed commit the transaction is rolled back.
    bool Commit(std::string* error);

   private:
    Store& store_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool open_ = false;
  };

  // Keeps the calls from other threads out until the lock ends; each call from this thread
  // stays a transaction of its own.
  std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock(mutex_); }

  // Get* leave the record empty when the scale does not hold it.
  bool PutPlu(int32_t number, const PluRecord& plu, std::string* error);
  bool GetPlu(int32_t number, std::optional<PluRecord>* plu, std::string* error);
  bool PutLabelFormat(int32_t number, const LabelLayout& layout, std::string* error);
  bool GetLabelFormat(int32_t number, std::optional<LabelLayout>* layout, std::string* error);
  bool PutText(int32_t number, const TextRecord& text, std::string* error);
  bool GetText(int32_t number, std::optional<TextRecord>* text, std::string* error);
  bool PutShopName(int32_t number, const ShopNameRecord& shop, std::string* error);
  bool GetShopName(int32_t number, std::optional<ShopNameRecord>* shop, std::string* error);

  // The totals of the smallest PLU above `after` (statuses all 0), and whether another PLU
  // with totals follows it.
  bool NextTotals(int32_t after, std::optional<TotalsRecord>* totals, bool* more,
                  std::string* error);
  // Appends `code` to the command log and, when `clear_totals`, clears the totals in the same
  // transaction.
  bool AppendCommand(int32_t code, bool clear_totals, std::string* error);

  bool ReadAll(Memory* memory, std::string* error);
  // Replaces the records of the same number and appends the commands, all or nothing.
  bool Merge(const Memory& memory, std::string* error);

 private:
  explicit Store(sqlite3* db) : db_(db) {}

  // `error` may be null where a failure has nothing more to say (a rollback).
  bool Exec(const char* sql, std::string* error);
  // The statement of `sql`, a literal, prepared on its first use; null when it cannot be.
  sqlite3_stmt* Kept(const char* sql);
  bool PutJson(const char* sql, int32_t number, const std::string& json, std::string* error);
  template <typename Record, typename FromJson>
  bool GetRecord(const char* table, const char* sql, int32_t number, FromJson from_json,
                 std::optional<Record>* record, std::string* error);
  bool MergeLocked(const Memory& memory, std::string* error);

  // Recursive: the calls inside a Transaction lock it again.
  std::recursive_mutex mutex_;
  sqlite3* db_;
  // By the address of their SQL text.
  std::unordered_map<const char*, sqlite3_stmt*> kept_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_STORE_H_
