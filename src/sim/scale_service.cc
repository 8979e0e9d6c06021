#include "sim/scale_service.h"

#include <optional>
#include <string>

#include "scalelink/result_codes.h"

namespace velk::sim {

using protocol::Answer;
using protocol::Op;
using protocol::Request;

namespace {

// Fills a read's answer from what the store gave.
template <typename Record>
void Deliver(bool ok, const std::optional<Record>& found, Answer* answer, Record* slot) {
  if (!ok) {
    answer->result = kResultScaleFailure;
  } else if (!found) {
    answer->result = kResultNoSuchRecord;
  } else {
    answer->result = kResultOk;
    answer->delivered = true;
    *slot = *found;
  }
}

}  // namespace

int32_t ScaleService::Stored(bool ok, const std::string& error) {
  if (ok) return kResultOk;
  log_.Event(error);
  return kResultScaleFailure;
}

Answer ScaleService::Handle(const Request& request) {
  Answer answer = Respond(request);
  answer.sequence = request.sequence;
  return answer;
}

Answer ScaleService::Respond(const Request& request) {
  if (request.op == Op::kHello) {
    Answer answer;
    answer.op = Op::kHello;
    answer.version = protocol::kVersion;
    answer.result = request.version == protocol::kVersion ? kResultOk : kResultBadVersion;
    return answer;
  }
  if (std::optional<int32_t> result = faults_.Result(request.op, request.number)) {
    log_.Event(std::string("fault: ") + protocol::OpName(request.op) + " " +
               std::to_string(request.number) + " answered " + std::to_string(*result));
    Answer answer;
    answer.op = request.op;
    answer.result = *result;
    return answer;
  }
  if (faults_.HasAlterations()) {
    Request altered = request;
    faults_.AlterWrite(&altered);
    return Do(altered);
  }
  return Do(request);
}

Answer ScaleService::Do(const Request& request) {
  Answer answer;
  answer.op = request.op;
  const int32_t number = request.number;
  std::string error;
  switch (request.op) {
    case Op::kHello:
      break;
    case Op::kReadPlu: {
      if (!IsPluNumber(number)) break;
      std::optional<PluRecord> found;
      bool ok = store_.GetPlu(number, &found, &error);
      Deliver(Stored(ok, error) == kResultOk, found, &answer, &answer.plu);
      return answer;
    }
    case Op::kWritePlu:
      if (!IsPluNumber(number)) break;
      answer.result = Stored(store_.PutPlu(number, request.plu, &error), error);
      return answer;
    case Op::kReadText: {
      if (!IsTextNumber(number)) break;
      std::optional<TextRecord> found;
      bool ok = store_.GetText(number, &found, &error);
      if (ok && !found) found.emplace();
      Deliver(Stored(ok, error) == kResultOk, found, &answer, &answer.text);
      return answer;
    }
    case Op::kWriteText:
      if (!IsTextNumber(number)) break;
      answer.result = Stored(store_.PutText(number, request.text, &error), error);
      return answer;
    case Op::kReadShopName: {
      if (!IsShopNameNumber(number)) break;
      std::optional<ShopNameRecord> found;
      bool ok = store_.GetShopName(number, &found, &error);
      if (ok && !found) found.emplace();
      Deliver(Stored(ok, error) == kResultOk, found, &answer, &answer.shop_name);
      return answer;
    }
    case Op::kWriteShopName:
      if (!IsShopNameNumber(number)) break;
      answer.result = Stored(store_.PutShopName(number, request.shop_name, &error), error);
      return answer;
    case Op::kReadLabelFormat: {
      if (!IsLabelFormatNumber(number)) break;
      std::optional<LabelLayout> found;
      bool ok = store_.GetLabelFormat(number, &found, &error);
      Deliver(Stored(ok, error) == kResultOk, found, &answer, &answer.layout);
      return answer;
    }
    case Op::kWriteLabelFormat:
      if (!IsLabelFormatNumber(number)) break;
      answer.result = Stored(store_.PutLabelFormat(number, request.layout, &error), error);
      return answer;
    case Op::kReadNextPluTotal:
      return NextTotals(number);
    case Op::kRunCommand:
      answer.result =
          Stored(store_.AppendCommand(number, number == kClearTotalsCommand, &error), error);
      return answer;
  }
  answer.result = kResultBadNumber;
  return answer;
}

Answer ScaleService::NextTotals(int32_t after) {
  Answer answer;
  answer.op = Op::kReadNextPluTotal;
  std::optional<TotalsRecord> found;
  bool more = false;
  std::string error;
  answer.result = Stored(store_.NextTotals(after, &found, &more, &error), error);
  if (answer.result != kResultOk) return answer;
  if (!found) {
    answer.result = kResultNoMoreTotals;
    return answer;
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
  return answer;
}

}  // namespace velk::sim
