/*
 * Turns a whole Memory into one JSON document and back. Writing walks the record maps and hands
 * each record to its converter from record_json. Reading goes array by array into a scratch
 * Memory, checks each record number against its table, and stops at the first failure. The
 * caller's Memory is replaced at the very end, so a document is taken whole or not at all.
 */
#include "sim/memory_json.h"

namespace velk::sim {
namespace {

// The map iterates in ascending key order, which is what sorts the array by number.
template <typename Record, typename ToJson>
Json ArrayOf(const std::map<int32_t, Record>& records, ToJson to_json) {
  Json out = Json::array();
  for (const auto& [number, record] : records) out.push_back(to_json(number, record));
  return out;
}

// Reads the array `key` of `json` (when present) into `records` with `from_json`; records
// whose number `valid` refuses fail.
template <typename Record, typename FromJson>
Status ReadArray(const Json& json, const char* key, bool (*valid)(int32_t), FromJson from_json,
                 std::map<int32_t, Record>* records) {
  auto it = json.find(key);
  if (it == json.end()) return Status();
  if (!it->is_array()) return Status::Invalid(std::string(key) + ": expected an array");
  for (size_t i = 0; i < it->size(); ++i) {
    std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    int32_t number = 0;
    // A fresh record for each element, so when a number occurs twice the later object replaces the
    // earlier one whole instead of merging with it.
    Record record{};
    if (Status read = from_json((*it)[i], where, &number, &record); !read.ok()) return read;
    // Checked after the fields are read, so a bad field in a record is reported before its number
    // being out of range.
    if (!valid(number)) {
      return Status::Invalid(where + ": number " + std::to_string(number) +
                             " is outside the scale's table");
    }
    (*records)[number] = record;
  }
  return Status();
}

Status ReadTotals(const Json& totals, TotalsRecord* record, const std::string& where) {
  if (Status read = TotalsFromJson(totals, where, record); !read.ok()) return read;
  if (!IsPluNumber(record->plu)) {
    return Status::Invalid(where + ": PLU " + std::to_string(record->plu) +
                           " is outside the scale's table");
  }
  return Status();
}

// Order and repeats are kept, as in [38, 1, 38]; a code has no table to be checked against, just
// the 32-bit range.
Status ReadCommands(const Json& json, std::vector<int32_t>* commands) {
  auto it = json.find("commands");
  if (it == json.end()) return Status();
  if (!it->is_array()) return Status::Invalid("commands: expected an array");
  for (size_t i = 0; i < it->size(); ++i) {
    int32_t code = 0;
    if (!Int32FromJson((*it)[i], &code)) {
      return Status::Invalid("commands[" + std::to_string(i) +
                             "]: expected a signed 32-bit integer");
    }
    commands->push_back(code);
  }
  return Status();
}

// Totals carry their number inside the record, so they can't go through ReadArray, whose
// converters hand the number back separately.
Status ReadAllTotals(const Json& json, std::map<int32_t, TotalsRecord>* records) {
  auto totals = json.find("totals");
  if (totals == json.end()) return Status();
  if (!totals->is_array()) return Status::Invalid("totals: expected an array");
  for (size_t i = 0; i < totals->size(); ++i) {
    TotalsRecord record;
    Status read = ReadTotals((*totals)[i], &record, "totals[" + std::to_string(i) + "]");
    if (!read.ok()) return read;
    (*records)[record.plu] = record;
  }
  return Status();
}

}  // namespace

Json MemoryToJson(const Memory& memory) {
  Json totals = Json::array();
  for (const auto& [plu, record] : memory.totals) {
    // The map key decides the number written, even if the record's own `plu` differs.
    TotalsRecord numbered = record;
    numbered.plu = plu;
    totals.push_back(TotalsToJson(numbered));
  }
  return Json{{"plus", ArrayOf(memory.plus, PluToJson)},
              {"label_formats", ArrayOf(memory.label_formats, LabelFormatToJson)},
              {"texts", ArrayOf(memory.texts, TextToJson)},
              {"shop_names", ArrayOf(memory.shop_names, ShopNameToJson)},
              {"totals", totals},
              {"commands", memory.commands}};
}

Status MemoryFromJson(const Json& json, Memory* memory) {
  if (!json.is_object()) return Status::Invalid("expected a JSON object");
  Memory read;
  // The first failure, in the order the arrays are read.
  Status status = ReadArray(json, "plus", IsPluNumber, PluFromJson, &read.plus);
  if (status.ok()) {
    status = ReadArray(json, "label_formats", IsLabelFormatNumber, LabelFormatFromJson,
                       &read.label_formats);
  }
  if (status.ok()) status = ReadArray(json, "texts", IsTextNumber, TextFromJson, &read.texts);
  if (status.ok()) {
    status = ReadArray(json, "shop_names", IsShopNameNumber, ShopNameFromJson, &read.shop_names);
  }
  if (status.ok()) status = ReadCommands(json, &read.commands);
  if (status.ok()) status = ReadAllTotals(json, &read.totals);
  // Returning here, before the move, is what leaves `*memory` untouched on failure.
  if (!status.ok()) return status;
  *memory = std::move(read);
  return Status();
}

}  // namespace velk::sim
