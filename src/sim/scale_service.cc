#include "sim/scale_service.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "scalelink/result_codes.h"

namespace velk::sim {

using protocol::Answer;
using protocol::Op;
using protocol::Request;

namespace {

// The result of a write, and its failure.
Status Stored(const Status& written, Answer* answer) {
  answer->result = written.ok() ? kResultOk : kResultScaleFailure;
  return written;
}

// Fills a read's answer from what the store gave.
template <typename Record>
Status Deliver(const Status& read, const std::optional<Record>& found, Answer* answer,
               Record* slot) {
  if (!read.ok()) {
    answer->result = kResultScaleFailure;
  } else if (!found) {
    answer->result = kResultNoSuchRecord;
  } else {
    answer->result = kResultOk;
    answer->delivered = true;
    *slot = *found;
  }
  return read;
}

}  // namespace

Answer ScaleService::Handle(const Request& request) {
  Answer answer;
  if (!Respond(request, &answer)) {
    if (Status done = Do(request, &answer); !done.ok()) log_.Event(done.Message());
  }
  answer.sequence = request.sequence;
  return answer;
}

bool ScaleService::Respond(const Request& request, Answer* answer) {
  if (request.op == Op::kHello) {
    // An older client is served in its own version; a newer one hears this scale's.
    answer->op = Op::kHello;
    const bool known = request.version >= protocol::kOldestVersion;
    answer->version = known ? std::min(request.version, version_) : version_;
    answer->result = known && request.version <= version_ ? kResultOk : kResultBadVersion;
    return true;
  }
  const Op call = protocol::CallOf(request.op);
  if (std::optional<int32_t> result = faults_.Result(call, request.number)) {
    log_.Event(std::string("fault: ") + protocol::OpName(call) + " " +
               std::to_string(request.number) + " answered " + std::to_string(*result));
    answer->op = request.op;
    answer->result = *result;
    return true;
  }
  return false;
}

Status ScaleService::Do(const Request& request, Answer* answer) {
  if (!faults_.HasAlterations()) return Apply(request, answer);
  Request altered = request;
  faults_.AlterWrite(&altered);
  return Apply(altered, answer);
}

Status ScaleService::Apply(const Request& request, Answer* out) {
  Answer& answer = *out;
  answer.op = request.op;
  const int32_t number = request.number;
  switch (request.op) {
    case Op::kHello:
      break;
    case Op::kReadPlu: {
      if (!IsPluNumber(number)) break;
      std::optional<PluRecord> found;
      Status read = store_.GetPlu(number, &found);
      return Deliver(read, found, &answer, &answer.plu);
    }
    case Op::kWritePlu:
    case Op::kWritePluChained:
      if (!IsPluNumber(number)) break;
      return Stored(store_.PutPlu(number, request.plu), &answer);
    case Op::kReadText: {
      if (!IsTextNumber(number)) break;
      std::optional<TextRecord> found;
      Status read = store_.GetText(number, &found);
      // A text never written reads as an empty record (scale_memory.h).
      if (read.ok() && !found) found.emplace();
      return Deliver(read, found, &answer, &answer.text);
    }
    case Op::kWriteText:
      if (!IsTextNumber(number)) break;
      return Stored(store_.PutText(number, request.text), &answer);
    case Op::kReadShopName: {
      if (!IsShopNameNumber(number)) break;
      std::optional<ShopNameRecord> found;
      Status read = store_.GetShopName(number, &found);
      // So does a shop name.
      if (read.ok() && !found) found.emplace();
      return Deliver(read, found, &answer, &answer.shop_name);
    }
    case Op::kWriteShopName:
      if (!IsShopNameNumber(number)) break;
      return Stored(store_.PutShopName(number, request.shop_name), &answer);
    case Op::kReadLabelFormat: {
      if (!IsLabelFormatNumber(number)) break;
      std::optional<LabelLayout> found;
      Status read = store_.GetLabelFormat(number, &found);
      return Deliver(read, found, &answer, &answer.layout);
    }
    case Op::kWriteLabelFormat:
      if (!IsLabelFormatNumber(number)) break;
      return Stored(store_.PutLabelFormat(number, request.layout), &answer);
    case Op::kReadNextPluTotal:
      return NextTotals(number, out);
    case Op::kReadPluTotals:
      return ManyTotals(number, request.count, out);
    case Op::kStreamPluTotals:
      // The stream's next part; the session sends the parts and keeps the credit.
      return ManyTotals(
          number,
          static_cast<uint16_t>(std::min<uint32_t>(request.credit, protocol::kMaxTotalsPerAnswer)),
          out);
    case Op::kStreamCredit:  // the session's, and answered by no frame
      break;
    case Op::kRunCommand:
      return Stored(store_.AppendCommand(number, number == kClearTotalsCommand), &answer);
  }
  answer.result = kResultBadNumber;
  return Status();
}

namespace {

// A ReadPLUTotals answer holds this many bytes at most and one PLU more, whatever its texts: a
// batch's answers go out together, and none may make it grow past its bound.
constexpr size_t kManyTotalsBytes = 60 * 1024;

// The bytes of one PLU of the answer at the most: every text at three bytes a code unit.
size_t TotalsBytes(const TotalsRecord& totals) {
  size_t bytes = 16 + 3 * (totals.ean.size() + totals.mg.size() + totals.date.size());
  for (const auto& row : totals.values) {
    for (const std::u16string& value : row) bytes += 8 + 3 * value.size();
  }
  return bytes;
}

}  // namespace

Status ScaleService::ManyTotals(int32_t after, uint16_t count, Answer* out) {
  out->result = kResultOk;
  Status read;
  size_t bytes = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (i > 0) {
      // A slow scale answers each PLU on its own, and a drop falls on the request for the PLU it
      // would have been: the next request of the client.
      if (faults_.delay_ms() > 0 || faults_.NextRequestDrops() || bytes >= kManyTotalsBytes) break;
      faults_.CountRequest();
    }
    Request single;
    single.op = Op::kReadNextPluTotal;
    single.number = after;
    Answer one;
    // A store that fails gives kResultScaleFailure, which ends the answer.
    if (!Respond(single, &one)) read = NextTotals(after, &one);
    protocol::TotalsAnswer& taken = out->totals_list.emplace_back();
    taken.next = one.result;
    taken.delivered = one.delivered;
    taken.totals = std::move(one.totals);
    bytes += TotalsBytes(taken.totals);
    if (!protocol::TotalsGoOn(taken)) break;
    after = taken.next;
  }
  return read;
}

Status ScaleService::NextTotals(int32_t after, Answer* out) {
  Answer& answer = *out;
  answer.op = Op::kReadNextPluTotal;
  std::optional<TotalsRecord> found;
  bool more = false;
  if (Status read = Stored(store_.NextTotals(after, &found, &more), &answer); !read.ok()) {
    return read;
  }
  if (!found) {
    answer.result = kResultNoMoreTotals;
    return Status();
  }
  // Every value reads with status 1; the last one, (4, 4), tells whether more PLUs follow.
  TotalsRecord& totals = answer.totals;
  totals = *found;
  for (auto& row : totals.status) row.fill(1);
  totals.status[kTotalsRows - 1][kTotalsRows - 1] = more ? 1 : 0;
  if (std::optional<int32_t> status = faults_.TotalStatus(totals.plu)) {
    for (auto& row : totals.status) row.fill(*status);
  }
  answer.result = totals.plu;
  answer.delivered = true;
  return Status();
}

}  // namespace velk::sim
