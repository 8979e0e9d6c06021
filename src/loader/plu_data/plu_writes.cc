#include "loader/plu_data/plu_writes.h"

#include <string>

#include "loader/frame/transfer_outcome.h"

namespace velk {

PluWrites::PluWrites(SectionContext& context, DataFile& file) : context_(context), file_(file) {
  void* pipeline = nullptr;
  if (context.link.QueryInterface(IID_ITVelkSMPipeline, &pipeline) == kSOk) {
    pipeline_ = static_cast<ITVelkSMPipeline*>(pipeline);
  }
  file_.set_settle([this](int64_t line) {
    SettleBefore(line);
    return true;
  });
}

void PluWrites::Write(int32_t number, const SentPlu* verify) {
  int32_t result = 0;
  if (pipeline_ == nullptr || verify != nullptr) {
    // The read-back needs the link to itself: no write may be in flight.
    Drain();
    HRESULT status = context_.link.WritePLU(number, &result);
    if (Outcome(file_.line_number(), number, status, result) && verify != nullptr) {
      VerifyUploadedPlu(context_, file_, number, *verify);
    }
    return;
  }
  // A link that sizes its window may have made it smaller since.
  while (!lines_in_flight_.empty() &&
         lines_in_flight_.size() >= static_cast<size_t>(pipeline_->Window())) {
    CollectOldest();
  }
  HRESULT status = pipeline_->SendWritePLU(number, &result);
  if (status >= 0) {
    lines_in_flight_.push_back(file_.line_number());
    return;
  }
  // Not sent: the writes before it are named first.
  Drain();
  Outcome(file_.line_number(), number, status, result);
}

void PluWrites::Drain() {
  while (!lines_in_flight_.empty()) CollectOldest();
}

void PluWrites::SettleBefore(int64_t line) {
  while (!lines_in_flight_.empty() && lines_in_flight_.front() < line) CollectOldest();
}

void PluWrites::CollectOldest() {
  int32_t number = 0;
  int32_t result = 0;
  HRESULT status = pipeline_->CollectWrite(&number, &result);
  const int64_t line = lines_in_flight_.front();
  lines_in_flight_.pop_front();
  Outcome(line, number, status, result);
}

bool PluWrites::Outcome(int64_t line, int32_t number, HRESULT status, int32_t result) {
  UploadResult& counts = context_.result.upload;
  if (!RecordWriteFailed(status, result)) {
    ++counts.written;
    return true;
  }
  counts.AddFailed(line, number);
  // Each one is named, so that the operator knows which PLUs to load again.
  ++failed_writes_;
  file_.Report(line, "writing PLU " + std::to_string(number) + " into the scale failed (" +
                         DescribeTransfer(status, result, TransferKind::kWrite) + ")");
  return false;
}

}  // namespace velk
