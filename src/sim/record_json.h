// The JSON form of each kind of record, as `velkscale dump` writes it and `load` reads it, and
// as the store keeps each record. Every object carries its number ("number", or "plu" for
// totals) and texts are UTF-8.
#ifndef VELKCONS_SIM_RECORD_JSON_H_
#define VELKCONS_SIM_RECORD_JSON_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/status.h"
#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk::sim {

using Json = nlohmann::ordered_json;

// A JSON integer inside the signed 32-bit range; false for any other value, so that
// 18446744073709551615 or 2147483648 never wraps.
bool Int32FromJson(const Json& value, int32_t* out);

// The text of each record's object, as the store keeps it. Ingredient lines appear up to the
// last one that holds a text or a font other than 0, their fonts as many.
std::string PluJson(int32_t number, const PluRecord& plu);
std::string LabelFormatJson(int32_t number, const LabelLayout& layout);
std::string TextJson(int32_t number, const TextRecord& text);
std::string ShopNameJson(int32_t number, const ShopNameRecord& shop);
// Without the statuses, which the scale works out when it hands the record out.
std::string TotalsJson(const TotalsRecord& totals);

// The same objects as trees.
Json PluToJson(int32_t number, const PluRecord& plu);
Json LabelFormatToJson(int32_t number, const LabelLayout& layout);
Json TextToJson(int32_t number, const TextRecord& text);
Json ShopNameToJson(int32_t number, const ShopNameRecord& shop);
Json TotalsToJson(const TotalsRecord& totals);

// Missing fields keep their defaults, but the number must be there. `where` names the object
// in the failure's message ("plus[3].name: expected a text"), which is Invalid; the record is
// then partly read.
Status PluFromJson(const Json& json, const std::string& where, int32_t* number, PluRecord* plu);
Status LabelFormatFromJson(const Json& json, const std::string& where, int32_t* number,
                           LabelLayout* layout);
Status TextFromJson(const Json& json, const std::string& where, int32_t* number, TextRecord* text);
Status ShopNameFromJson(const Json& json, const std::string& where, int32_t* number,
                        ShopNameRecord* shop);
Status TotalsFromJson(const Json& json, const std::string& where, TotalsRecord* totals);

}  // namespace velk::sim

#endif  // VELKCONS_SIM_RECORD_JSON_H_
