/*
 * Turns fault specs into lookup tables and answers questions about them while requests are served.
 * Add does all its checks before it stores anything, so a refused spec leaves the tables as they
 * were. Result and CountRequest also change state, using up a rule's count and advancing the
 * request counter, so calling either one an extra time shifts later answers. Every public method
 * holds mutex_ for its table access, and none calls another public method, which would deadlock on
 * this non-recursive mutex.
 */
#include "sim/faults.h"

#include <charconv>
#include <string_view>

namespace velk::sim {
namespace {

// Small enough that the cast to int in Add loses nothing.
constexpr int kMaxDelayMs = 60000;

// Accepts decimal digits with an optional minus sign and nothing else: from_chars skips no spaces
// and takes no plus sign. On failure `value` is left untouched.
bool ParseInt(std::string_view text, int64_t min, int64_t max, int64_t* value) {
  if (text.empty()) return false;
  int64_t parsed = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 with `end` at the
  // x; the second test refuses it. A number too large for 64 bits is reported in `failure`.
  if (failure != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < min || parsed > max) return false;
  *value = parsed;
  return true;
}

// Bounds the value to 32 bits but hands it over as 64, so callers can narrow it without loss.
// 99999999999 fits 64 bits and is refused here.
bool ParseInt32(std::string_view text, int64_t* value) {
  return ParseInt(text, INT32_MIN, INT32_MAX, value);
}

// Walks the numeric values from kReadPlu to kRunCommand, so an op outside that range cannot be
// named in a spec. Names must match exactly, including case: "WritePlu" is not "WritePLU".
std::optional<protocol::Op> OpNamed(std::string_view name) {
  for (auto value = static_cast<uint8_t>(protocol::Op::kReadPlu);
       value <= static_cast<uint8_t>(protocol::Op::kRunCommand); ++value) {
    auto op = static_cast<protocol::Op>(value);
    if (name == protocol::OpName(op)) return op;
  }
  return std::nullopt;
}

}  // namespace

// Splits at the first '=' and then at the first ':' on its left. "WritePLU:8=-1*2" gives name
// "WritePLU", number_text "8" and right "-1*2". The views point into `spec`, so whatever is kept
// must be copied or converted.
Status Faults::Add(const std::string& spec) {
  auto fail = [&](const std::string& why) {
    return Status::Invalid("--fault " + spec + ": " + why);
  };
  size_t equals = spec.find('=');
  if (equals == std::string::npos) return fail("expected NAME=VALUE");
  std::string_view left = std::string_view(spec).substr(0, equals);
  std::string_view right = std::string_view(spec).substr(equals + 1);
  std::string_view name = left.substr(0, left.find(':'));
  // Tells a missing ':' from an empty number: "WritePLU=-1" has none and applies to every record,
  // while "WritePLU:=-1" has an empty one and is refused below.
  std::optional<std::string_view> number_text;
  if (left.find(':') != std::string_view::npos) number_text = left.substr(left.find(':') + 1);
  int64_t number = 0;
  if (number_text && !ParseInt32(*number_text, &number)) {
    return fail("the number after ':' is not a 32-bit integer");
  }

  std::lock_guard<std::mutex> lock(mutex_);
  if (name == "drop" || name == "delay") {
    if (number_text) return fail(std::string(name) + " takes no ':N'");
    int64_t value = 0;
    if (name == "drop") {
      if (!ParseInt(right, 1, INT64_MAX, &value)) return fail("K must be a whole number from 1");
      // A set, so giving the same K twice has no further effect.
      drops_.insert(value);
    } else {
      if (!ParseInt(right, 0, kMaxDelayMs, &value)) {
        return fail("MS must be a whole number from 0 to " + std::to_string(kMaxDelayMs));
      }
      delay_ms_ = static_cast<int>(value);
    }
    return Status();
  }
  if (name == "TotalStatus") {
    int64_t status = 0;
    if (!number_text) return fail("TotalStatus needs the PLU number: TotalStatus:N=S");
    if (!ParseInt32(right, &status)) return fail("S is not a 32-bit integer");
    // A second spec for the same PLU replaces the first, unlike Alter below, which keeps them all.
    total_status_[static_cast<int32_t>(number)] = static_cast<int32_t>(status);
    return Status();
  }
  if (name == "Alter") {
    if (!number_text) return fail("Alter needs the record number: Alter:N=FIELD");
    std::optional<AlterableField> field = AlterableFieldNamed(right);
    if (!field) return fail("FIELD is not a field of a record: '" + std::string(right) + "'");
    // A multimap, so one record can have several fields altered.
    alterations_.emplace(static_cast<int32_t>(number), *field);
    return Status();
  }
  std::optional<protocol::Op> op = OpNamed(name);
  if (!op) {
    return fail("unknown operation '" + std::string(name) +
                "' (WritePLU, ReadPLU, WriteText, ReadText, WriteShopName, ReadShopName, "
                "WriteLabelFormat, ReadLabelFormat, RunCommand, ReadNextPLUTotal, TotalStatus, "
                "Alter, drop or delay)");
  }
  Rule rule{*op, std::nullopt, 0, std::nullopt};
  if (number_text) rule.number = static_cast<int32_t>(number);
  size_t star = right.find('*');
  int64_t value = 0;
  // Without a star, `star` is npos and substr takes the whole text. For "-2*2" the result is -2
  // and the count 2.
  if (!ParseInt32(right.substr(0, star), &value)) return fail("R is not a 32-bit integer");
  rule.result = static_cast<int32_t>(value);
  if (star != std::string_view::npos) {
    int64_t count = 0;
    if (!ParseInt(right.substr(star + 1), 1, INT64_MAX, &count)) {
      return fail("C must be a whole number from 1");
    }
    rule.remaining = count;
  }
  // Appended, so the order of the Add calls decides which rule Result finds first.
  rules_.push_back(rule);
  return Status();
}

std::optional<int32_t> Faults::Result(protocol::Op op, int32_t number) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Rule& rule : rules_) {
    if (rule.op != op || (rule.number && *rule.number != number)) continue;
    if (rule.remaining) {
      // A used-up rule stays in the list but is passed over, so a later rule can match from then
      // on.
      if (*rule.remaining == 0) continue;
      --*rule.remaining;
    }
    return rule.result;
  }
  return std::nullopt;
}

// No value means no rule for this PLU, which differs from a rule that sets status 0.
std::optional<int32_t> Faults::TotalStatus(int32_t plu) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = total_status_.find(plu);
  if (it == total_status_.end()) return std::nullopt;
  return it->second;
}

void Faults::AlterWrite(protocol::Request* request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [begin, end] = alterations_.equal_range(request->number);
  for (auto it = begin; it != end; ++it) {
    // Numbers are shared between kinds of record, so the field must also belong to this write:
    // Alter:7=unit_price leaves text 7 alone.
    if (WriteOf(it->second) == protocol::CallOf(request->op)) AlterField(it->second, request);
  }
}

bool Faults::HasAlterations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !alterations_.empty();
}

bool Faults::CountRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Incremented before the lookup, so the first request is number 1 and drop=1 hits it.
  return drops_.count(++requests_) > 0;
}

bool Faults::NextRequestDrops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks up the number the next CountRequest will use. Another connection may count a request in
  // between, so the answer holds only for the moment of the call.
  return drops_.count(requests_ + 1) > 0;
}

int Faults::delay_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delay_ms_;
}

}  // namespace velk::sim
