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

#include "platform/status.h"
#include "sim/memory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velk::sim {

class Store {
 public:
  // Opens or creates the database at `path`; ":memory:" keeps nothing after the process. A
  // database that is damaged, not the simulator's, or cannot be written is refused
  // (database_file.h), `store` then null; the message names the file.
  static Status Open(const std::string& path, std::unique_ptr<Store>* store);
  // Opens the database at `path` for ReadAll alone; it may be read-only, also its folder.
  static Status OpenReadOnly(const std::string& path, std::unique_ptr<Store>* store);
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

    Status Begin();
    // After a failed commit the transaction is rolled back.
    Status Commit();

   private:
    Store& store_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool open_ = false;
  };

  // Keeps the calls from other threads out until the lock ends; each call from this thread
  // stays a transaction of its own.
  std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock(mutex_); }

  // Every call fails with SQLite's words ("database: disk I/O error"); a stored record that
  // does not read back as its kind's JSON is Invalid. Get* leave the record empty when the
  // scale does not hold it, and also when they fail.
  Status PutPlu(int32_t number, const PluRecord& plu);
  Status GetPlu(int32_t number, std::optional<PluRecord>* plu);
  Status PutLabelFormat(int32_t number, const LabelLayout& layout);
  Status GetLabelFormat(int32_t number, std::optional<LabelLayout>* layout);
  Status PutText(int32_t number, const TextRecord& text);
  Status GetText(int32_t number, std::optional<TextRecord>* text);
  Status PutShopName(int32_t number, const ShopNameRecord& shop);
  Status GetShopName(int32_t number, std::optional<ShopNameRecord>* shop);

  // The totals of the smallest PLU above `after` (statuses all 0), and whether another PLU
  // with totals follows it.
  Status NextTotals(int32_t after, std::optional<TotalsRecord>* totals, bool* more);
  // Appends `code` to the command log and, when `clear_totals`, clears the totals in the same
  // transaction.
  Status AppendCommand(int32_t code, bool clear_totals);

  // `memory` is left as it was when the read fails.
  Status ReadAll(Memory* memory);
  // Replaces the records of the same number and appends the commands, all or nothing.
  Status Merge(const Memory& memory);

 private:
  explicit Store(sqlite3* db) : db_(db) {}

  Status Exec(const char* sql);
  // Ends a transaction or a savepoint whose outcome has nothing to add: a rollback after a
  // failure (SQLite rolls back by itself what it cannot keep), or the end of one that only read.
  void Abandon(const char* sql);
  // The statement of `sql`, a literal, prepared on its first use; null when it cannot be.
  sqlite3_stmt* Kept(const char* sql);
  Status PutJson(const char* sql, int32_t number, const std::string& json);
  template <typename Record, typename FromJson>
  Status GetRecord(const char* table, const char* sql, int32_t number, FromJson from_json,
                   std::optional<Record>* record);
  Status MergeLocked(const Memory& memory);

  // Recursive: the calls inside a Transaction lock it again.
  std::recursive_mutex mutex_;
  sqlite3* db_;
  // By the address of their SQL text.
  std::unordered_map<const char*, sqlite3_stmt*> kept_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_STORE_H_
