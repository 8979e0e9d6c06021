// TVelkSM's calls one at a time: each sends one request and waits for its answer.
#include <optional>

#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"

namespace velk {

// The shared path of the one-at-a-time reads. The caller's `load` picks its record out of answer_,
// which the next receive overwrites, so it has to take what it needs before returning.
template <typename Load>
HRESULT TVelkSM::Read(protocol::Op op, int32_t number, std::optional<Kind> kind, int32_t* result,
                      Load load) {
  if (result == nullptr) return kEPointer;
  const Status status = RoundTrip(NewRequest(op, number), TimeoutDeadline(), &answer_);
  // A refusal by the scale is still an ok status: reading a PLU it does not hold returns kSOk with
  // kResultNoSuchRecord here. When the round trip itself failed, answer_ holds nothing for this
  // call, and LinkOutcome below sets the result from the status.
  if (status.ok()) *result = answer_.result;
  if (status.ok() && answer_.delivered) {
    load(answer_);
  } else if (kind) {
    // Reached after a failed round trip as well as after an answer without a record, so a record
    // left from an earlier read does not pass for this one.
    Undelivered(*kind);
  }
  return LinkOutcome(status, result);
}

// Hands out the one request_ member: finish with a request before asking for the next, which
// overwrites it.
protocol::Request& TVelkSM::NewRequest(protocol::Op op, int32_t number) {
  request_.op = op;
  request_.number = number;
  return request_;
}

HRESULT TVelkSM::Write(protocol::Request& request, int32_t* result) {
  if (result == nullptr) return kEPointer;
  const Status status = RoundTrip(request, TimeoutDeadline(), &answer_);
  if (status.ok()) *result = answer_.result;
  return LinkOutcome(status, result);
}

// A command goes the way of a write, as its answer brings back only a result; the code travels as
// the request's number.
HRESULT TVelkSM::RunCommand(int32_t code, int32_t* result) {
  return Write(NewRequest(protocol::Op::kRunCommand, code), result);
}

HRESULT TVelkSM::ReadPLU(int32_t number, TOLEBOOL, int32_t* result) {
  return Read(protocol::Op::kReadPlu, number, Kind::kPlu, result,
              [this](const protocol::Answer& answer) { LoadPlu(answer.plu); });
}

HRESULT TVelkSM::WritePLU(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWritePlu, number);
  request.plu = plu();
  return Write(request, result);
}

HRESULT TVelkSM::ReadText(int32_t number, TOLEBOOL, int32_t* result) {
  return Read(protocol::Op::kReadText, number, Kind::kText, result,
              [this](const protocol::Answer& answer) { LoadText(answer.text); });
}

HRESULT TVelkSM::WriteText(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWriteText, number);
  request.text = text();
  return Write(request, result);
}

HRESULT TVelkSM::ReadShopName(int32_t number, TOLEBOOL, int32_t* result) {
  return Read(protocol::Op::kReadShopName, number, Kind::kShopName, result,
              [this](const protocol::Answer& answer) { LoadShopName(answer.shop_name); });
}

HRESULT TVelkSM::WriteShopName(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWriteShopName, number);
  request.shop_name = shop_name();
  return Write(request, result);
}

HRESULT TVelkSM::ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL, int32_t* result) {
  // Checked before anything is sent, because the lambda writes through the pointer once the answer
  // is in.
  if (layout == nullptr) return kEPointer;
  // A layout is no current record: a failed read leaves the caller's layout as it was.
  return Read(protocol::Op::kReadLabelFormat, label, std::nullopt, result,
              [layout](const protocol::Answer& answer) { *layout = answer.layout; });
}

HRESULT TVelkSM::WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWriteLabelFormat, label);
  request.layout = layout;
  return Write(request, result);
}

HRESULT TVelkSM::ReadNextPLUTotal(int32_t after_plu, TOLEBOOL, int32_t* next) {
  // `next` doubles as the result of the read: it receives the answer's result, or the link's
  // failure result of -100 or below.
  if (next == nullptr) return kEPointer;
  if (stream_on_) return NextStreamedTotal(after_plu, next);
  return Read(protocol::Op::kReadNextPluTotal, after_plu, Kind::kTotals, next,
              [this](const protocol::Answer& answer) { LoadTotals(answer.totals); });
}

}  // namespace velk
