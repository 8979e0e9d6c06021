#include "loader/plu_data/plu_writes.h"

#include <string>

#include "loader/frame/transfer_outcome.h"

namespace velk {

PluWrites::PluWrites(SectionContext& context, DataFile& file)
    : context_(context), file_(file), window_(context.link, InFlightWindow::Reach::kPluWrites) {
  window_.set_judge([this](const InFlightAnswer& answer) { Outcome(answer); });
  file_.set_settle([this](int64_t line) {
    window_.SettleBefore(line);
    return true;
  });
}

void PluWrites::Write(int32_t number, const SentPlu* verify) {
  const InFlightEntry entry{InFlightKind::kWritePlu, number, file_.line_number()};
  if (verify == nullptr) {
    window_.Write(entry);
    return;
  }
  // The read-back needs the link to itself: no write may be in flight.
  const std::optional<InFlightAnswer> answer = window_.WriteAlone(entry);
  if (answer && !RecordWriteFailed(answer->status, answer->result)) {
    VerifyUploadedPlu(context_, file_, number, *verify);
  }
}

void PluWrites::Drain() { window_.Drain(); }

void PluWrites::Outcome(const InFlightAnswer& answer) {
  const int32_t number = answer.entry.number;
  UploadResult& counts = context_.result.upload;
  if (!RecordWriteFailed(answer.status, answer.result)) {
    ++counts.written;
    return;
  }
  counts.AddFailed(answer.entry.line, number);
  // Each one is named, so that the operator knows which PLUs to load again.
  ++failed_writes_;
  file_.Report(answer.entry.line, "writing PLU " + std::to_string(number) +
                                      " into the scale failed (" +
                                      DescribeTransfer(context_.diagnostics, answer.status,
                                                       answer.result, TransferKind::kWrite) +
                                      ")");
}

}  // namespace velk
