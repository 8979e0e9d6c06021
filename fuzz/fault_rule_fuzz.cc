// The simulator's fault specifications (`velkscale serve --fault SPEC`) on any text, against a
// reference parser built on a different reading of the same grammar:
//   OP[:N]=R[*C] | TotalStatus:N=S | Alter:N=FIELD | drop=K | delay=MS
// with decimal numbers (an optional '-', then numerals), 32-bit N, R and S, C and K from 1, MS
// from 0 to 60000. A new kind of SPEC needs its reading here too, or the first run refuses it.
//
// Properties:
// - Add accepts exactly what the reference accepts; a refusal names the SPEC;
// - an accepted rule does what it says: OP on N answers R (C times, then no more), PLU N's
//   totals carry status S, exactly one kind of write of record N is altered, the K-th request
//   is dropped, every answer waits MS.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "decimal_reference.h"
#include "fuzz_check.h"
#include "sim/faults.h"

namespace {

namespace protocol = velk::protocol;

// A decimal number from `min` to `max`, read numeral by numeral.

std::optional<int64_t> Int32(std::string_view text) {
  return DecimalReference(text, INT32_MIN, INT32_MAX);
}

std::optional<protocol::Op> OpNamed(std::string_view name) {
  static constexpr std::pair<const char*, protocol::Op> kOps[] = {
      {"ReadPLU", protocol::Op::kReadPlu},
      {"WritePLU", protocol::Op::kWritePlu},
      {"ReadText", protocol::Op::kReadText},
      {"WriteText", protocol::Op::kWriteText},
      {"ReadShopName", protocol::Op::kReadShopName},
      {"WriteShopName", protocol::Op::kWriteShopName},
      {"ReadLabelFormat", protocol::Op::kReadLabelFormat},
      {"WriteLabelFormat", protocol::Op::kWriteLabelFormat},
      {"ReadNextPLUTotal", protocol::Op::kReadNextPluTotal},
      {"RunCommand", protocol::Op::kRunCommand},
  };
  for (const auto& [spelling, op] : kOps) {
    if (name == spelling) return op;
  }
  return std::nullopt;
}

// What the reference makes of a SPEC: true when it accepts it, with the rule checked on `faults`.
bool AcceptedAndHolds(std::string_view spec, velk::sim::Faults& faults) {
  const size_t equals = spec.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view left = spec.substr(0, equals);
  const std::string_view right = spec.substr(equals + 1);
  std::optional<std::string_view> number_text;
  if (const size_t colon = left.find(':'); colon != std::string_view::npos) {
    number_text = left.substr(colon + 1);
    left = left.substr(0, colon);
  }
  std::optional<int64_t> number;
  if (number_text && !(number = Int32(*number_text))) return false;

  if (left == "drop" || left == "delay") {
    if (number_text) return false;
    if (left == "drop") {
      const std::optional<int64_t> k = DecimalReference(right, 1, INT64_MAX);
      if (!k) return false;
      // The K-th request is dropped, and none before it.
      if (*k <= 64) {
        for (int64_t i = 1; i < *k; ++i) FUZZ_CHECK(!faults.CountRequest());
        FUZZ_CHECK(faults.CountRequest());
      }
      return true;
    }
    const std::optional<int64_t> ms = DecimalReference(right, 0, 60000);
    if (!ms) return false;
    FUZZ_CHECK(faults.delay_ms() == *ms);
    return true;
  }
  if (left == "TotalStatus") {
    const std::optional<int64_t> status = Int32(right);
    if (!number || !status) return false;
    FUZZ_CHECK(faults.TotalStatus(static_cast<int32_t>(*number)) == *status);
    return true;
  }
  if (left == "Alter") {
    static constexpr std::string_view kFields[] = {
        "name",       "name_font",       "unit_price",     "weighed",   "used_by_date",
        "mg_depart",  "label_format",    "barcode_format", "ean_data",  "time_print",
        "ingredient", "ingredient_font", "text",           "text_font", "shop_name",
        "shop_font",  "layout"};
    if (!number || std::find(std::begin(kFields), std::end(kFields), right) == std::end(kFields)) {
      return false;
    }
    int altered = 0;
    for (protocol::Op write : {protocol::Op::kWritePlu, protocol::Op::kWriteText,
                               protocol::Op::kWriteShopName, protocol::Op::kWriteLabelFormat}) {
      protocol::Request request;
      request.op = write;
      request.number = static_cast<int32_t>(*number);
      const protocol::Request sent = request;
      faults.AlterWrite(&request);
      if (!(request == sent)) ++altered;
      request.number = static_cast<int32_t>(*number) ^ 1;
      const protocol::Request other = request;
      faults.AlterWrite(&request);
      FUZZ_CHECK(request == other);
    }
    FUZZ_CHECK(altered == 1);
    return true;
  }
  const std::optional<protocol::Op> op = OpNamed(left);
  if (!op) return false;
  const size_t star = right.find('*');
  const std::optional<int64_t> result = Int32(right.substr(0, star));
  std::optional<int64_t> count;
  if (!result) return false;
  if (star != std::string_view::npos &&
      !(count = DecimalReference(right.substr(star + 1), 1, INT64_MAX))) {
    return false;
  }
  const auto on = static_cast<int32_t>(number.value_or(7));
  const int64_t uses = count ? std::min<int64_t>(*count, 8) : 8;
  for (int64_t i = 0; i < uses; ++i) FUZZ_CHECK(faults.Result(*op, on) == *result);
  if (count && *count <= 8) FUZZ_CHECK(!faults.Result(*op, on));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string spec(reinterpret_cast<const char*>(data), size);
  velk::sim::Faults faults;
  const velk::Status status = faults.Add(spec);
  const bool added = status.ok();
  if (!added)
    FUZZ_CHECK(status.invalid() && status.Message().starts_with("--fault " + spec + ": "));
  FUZZ_CHECK(AcceptedAndHolds(spec, faults) == added);
  return 0;
}
