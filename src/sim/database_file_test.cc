// Opening the simulator's database: every way a file can be unfit is refused with its own
// message when writes are due, and `dump` reads whatever can still be read safely.
#include "sim/database_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "sim/store.h"
#include "testing/e2e/drill_scale.h"
#include "testing/e2e/immutable_flag.h"
#include "testing/platform/scratch_folder.h"

namespace velk::sim {
namespace {

constexpr int kPlus = 300;

// A database of kPlus PLUs with long names: many pages.
void MakeDatabase(const std::string& path) {
  std::unique_ptr<Store> store;
  const Status opened = Store::Open(path, &store);
  ASSERT_TRUE(opened.ok()) << opened.Message();
  Memory memory;
  for (int32_t plu = 1; plu <= kPlus; ++plu) {
    memory.plus[plu].name[0] = std::u16string(200, u'a' + static_cast<char16_t>(plu % 26));
  }
  const Status merged = store->Merge(memory);
  ASSERT_TRUE(merged.ok()) << merged.Message();
}

// Overwrites `count` bytes at `offset` with garbage.
void Spoil(const std::string& path, size_t offset, size_t count) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_LE(offset + count, bytes.size());
  bytes.replace(offset, count, Garbage(count, 7));
  WriteFileBytes(path, bytes);
}

struct Case {
  const char* name;
  // Makes the database at its path unfit; false when that cannot be done here.
  std::function<bool(const std::string& db)> spoil;
  // A piece of the refusal by Store::Open, and by Store::OpenReadOnly (empty: it reads).
  const char* open_refusal;
  const char* read_refusal;
};

TEST(DatabaseFile, UnfitDatabasesAreRefusedAndReadOnlyOnesStillRead) {
  const Case cases[] = {
      {"not SQLite",
       [](const std::string& db) {
         WriteFileBytes(db, Garbage(8192, 1));
         return true;
       },
       "is not an SQLite database", "is not an SQLite database"},
      {"truncated",
       [](const std::string& db) {
         std::filesystem::resize_file(db, std::filesystem::file_size(db) / 3);
         return true;
       },
       "is damaged, truncated: ", "is damaged, truncated: "},
      {"pages overwritten",
       [](const std::string& db) {
         Spoil(db, 4096, 3 * 4096);
         return true;
       },
       "is damaged (", "is damaged ("},
      {"a newer version",
       [](const std::string& db) {
         // The header's user_version, big-endian at offset 60.
         std::string bytes = ReadFileBytes(db);
         bytes[63] = 2;
         WriteFileBytes(db, bytes);
         return true;
       },
       "has version 2, and this simulator reads version 1",
       "has version 2, and this simulator reads version 1"},
      {"a file that cannot be written",
       [](const std::string& db) { return SetImmutable(db, true); }, "cannot store writes: ", ""},
      {"a folder that cannot be written",
       [](const std::string& db) {
         return SetImmutable(std::filesystem::path(db).parent_path().string(), true);
       },
       "its folder cannot be written", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string db = dir.File("scale.db");
    MakeDatabase(db);
    if (!c.spoil(db)) {
      std::printf("skipped row \"%s\": not possible here (no immutable flag)\n", c.name);
      continue;
    }
    std::unique_ptr<Store> store;
    std::string error = Store::Open(db, &store).Message();
    EXPECT_EQ(store, nullptr);
    EXPECT_NE(error.find(db), std::string::npos) << error;
    EXPECT_NE(error.find(c.open_refusal), std::string::npos) << error;
    std::unique_ptr<Store> reader;
    const Status opened = Store::OpenReadOnly(db, &reader);
    error = opened.Message();
    if (*c.read_refusal != '\0') {
      EXPECT_EQ(reader, nullptr);
      EXPECT_NE(error.find(c.read_refusal), std::string::npos) << error;
    } else {
      ASSERT_TRUE(opened.ok()) << error;
      ASSERT_NE(reader, nullptr);
      Memory memory;
      const Status read = reader->ReadAll(&memory);
      EXPECT_TRUE(read.ok()) << read.Message();
      EXPECT_EQ(memory.plus.size(), static_cast<size_t>(kPlus));
    }
    SetImmutable(db, false);
    SetImmutable(dir.path(), false);
  }
}

TEST(DatabaseFile, ADatabaseThatCannotBeCreatedSaysWhy) {
  TempDir dir;
  std::unique_ptr<Store> store;
  Status opened = Store::Open(dir.File("missing/scale.db"), &store);
  EXPECT_EQ(store, nullptr);
  EXPECT_FALSE(opened.invalid()) << "nothing is wrong with a file that is not there";
  std::string error = opened.Message();
  EXPECT_NE(error.find("the folder " + dir.File("missing") + " does not exist"), std::string::npos)
      << error;
  // A folder that cannot be looked at is not said to be missing: the system says why.
  std::filesystem::create_symlink(dir.File("loop"), dir.File("loop"));
  opened = Store::Open(dir.File("loop/scale.db"), &store);
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(
      opened.Message(),
      "cannot create database " + dir.File("loop/scale.db") + ": " + dir.File("loop") +
          ": stat: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
  dir.Write("empty.db", "");
  opened = Store::OpenReadOnly(dir.File("empty.db"), &store);
  EXPECT_EQ(store, nullptr);
  EXPECT_TRUE(opened.invalid()) << "a file that is not the simulator's";
  error = opened.Message();
  EXPECT_NE(error.find("holds none of the simulator's tables"), std::string::npos) << error;
}

}  // namespace
}  // namespace velk::sim
