/*
 * Converts the whole memory to one JSON object and back, leaving the single records to the
 * converters of record_json. Reading goes array by array, adds the table's number check to each
 * record, and stops at the first failure with a message that names the place. The result is built
 * apart and handed over only when everything has been read.
 */
#include "sim/memory_json.h"

namespace velk::sim {
namespace {

// The map iterates by ascending number, which is what sorts the array.
template <typename Record, typename ToJson>
Json ArrayOf(const std::map<int32_t, Record>& records, ToJson to_json) {
  Json out = Json::array();
  for (const auto& [number, record] : records) out.push_back(to_json(number, record));
  return out;
}

// Reads the array `key` of `json` (when present) into `records` with `from_json`; records
// whose number `valid` refuses fail.
template <typename Record, typename FromJson>
bool ReadArray(const Json& json, const char* key, bool (*valid)(int32_t), FromJson from_json,
               std::map<int32_t, Record>* records, std::string* error) {
  auto it = json.find(key);
  if (it == json.end()) return true;
  if (!it->is_array()) {
    *error = std::string(key) + ": expected an array";
    return false;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    int32_t number = 0;
    // A fresh record per element, so fields missing in the JSON have their defaults rather than
    // the previous element's values.
    Record record{};
    if (!from_json((*it)[i], where, &number, &record, error)) return false;
    // A number that passes is stored by assignment, so of two elements with the same number the
    // later one stays.
    if (!valid(number)) {
      *error = where + ": number " + std::to_string(number) + " is outside the scale's table";
      return false;
    }
    (*records)[number] = record;
  }
  return true;
}

// Totals carry their number inside the record, as plu, so they don't fit the from_json signature
// that ReadArray calls.
bool ReadTotals(const Json& totals, TotalsRecord* record, const std::string& where,
                std::string* error) {
  if (!TotalsFromJson(totals, where, record, error)) return false;
  if (!IsPluNumber(record->plu)) {
    *error = where + ": PLU " + std::to_string(record->plu) + " is outside the scale's table";
    return false;
  }
  return true;
}

bool ReadCommands(const Json& json, std::vector<int32_t>* commands, std::string* error) {
  auto it = json.find("commands");
  if (it == json.end()) return true;
  if (!it->is_array()) {
    *error = "commands: expected an array";
    return false;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    int32_t code = 0;
    if (!Int32FromJson((*it)[i], &code)) {
      *error = "commands[" + std::to_string(i) + "]: expected a signed 32-bit integer";
      return false;
    }
    // Order and repeats are kept: [38, 1, 38] gives three entries.
    commands->push_back(code);
  }
  return true;
}

}  // namespace

Json MemoryToJson(const Memory& memory) {
  Json totals = Json::array();
  for (const auto& [plu, record] : memory.totals) {
    // The map key is the number that counts; the copy makes the written plu agree with it even if
    // the stored one differs.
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

bool MemoryFromJson(const Json& json, Memory* memory, std::string* error) {
  if (!json.is_object()) {
    *error = "expected a JSON object";
    return false;
  }
  // Filled in place of *memory, which therefore keeps its old content on failure.
  Memory read;
  if (!ReadArray(json, "plus", IsPluNumber, PluFromJson, &read.plus, error) ||
      !ReadArray(json, "label_formats", IsLabelFormatNumber, LabelFormatFromJson,
                 &read.label_formats, error) ||
      !ReadArray(json, "texts", IsTextNumber, TextFromJson, &read.texts, error) ||
      !ReadArray(json, "shop_names", IsShopNameNumber, ShopNameFromJson, &read.shop_names, error) ||
      !ReadCommands(json, &read.commands, error)) {
    return false;
  }
  auto totals = json.find("totals");
  if (totals != json.end()) {
    if (!totals->is_array()) {
      *error = "totals: expected an array";
      return false;
    }
    for (size_t i = 0; i < totals->size(); ++i) {
      TotalsRecord record;
      if (!ReadTotals((*totals)[i], &record, "totals[" + std::to_string(i) + "]", error)) {
        return false;
      }
      read.totals[record.plu] = record;
    }
  }
  *memory = std::move(read);
  return true;
}

}  // namespace velk::sim
