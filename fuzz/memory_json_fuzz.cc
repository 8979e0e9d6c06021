// The simulator's JSON input on any bytes: the form of `velkscale load`, which is also the form
// in which the store keeps every record.
//
// Input: a JSON document. Properties, for a document that parses:
// - a memory the reader refuses comes with a reason;
// - an accepted memory dumps to JSON that loads back to the same memory (dump then load gives
//   the same memory);
// - merged into a fresh store and read back, it is the same memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "sim/memory_json.h"
#include "sim/store.h"

namespace sim = velk::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sim::Json json = sim::Json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  sim::Memory memory;
  if (const velk::Status read = sim::MemoryFromJson(json, &memory); !read.ok()) {
    FUZZ_CHECK(read.invalid() && !read.Message().empty());
    return 0;
  }

  const std::string dumped = sim::MemoryToJson(memory).dump(2);
  sim::Memory loaded;
  FUZZ_CHECK(sim::MemoryFromJson(sim::Json::parse(dumped, nullptr, false), &loaded).ok());
  FUZZ_CHECK(loaded == memory);

  std::unique_ptr<sim::Store> store;
  FUZZ_CHECK(sim::Store::Open(":memory:", &store).ok());
  FUZZ_CHECK(store->Merge(memory).ok());
  sim::Memory stored;
  FUZZ_CHECK(store->ReadAll(&stored).ok());
  FUZZ_CHECK(stored == memory);
  return 0;
}
