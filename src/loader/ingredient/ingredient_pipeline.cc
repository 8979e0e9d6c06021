/*
 * Uploads ingredient lines with the reads of later lines already sent and earlier writes still
 * unanswered, while outcomes are told in line order. A line takes its read from the front of
 * ahead_, lets the upload build the record, and sends the write without waiting for its answer.
 * Answers come back through the callbacks set in the constructor, so a call that settles writes
 * can stop the window; Line therefore tests stopped() between its steps.
 */
#include "loader/ingredient/ingredient_pipeline.h"

#include <limits>
#include <string_view>

namespace velk {

PipelinedIngredientUpload::PipelinedIngredientUpload(IngredientUpload& upload,
                                                     InFlightWindow& window,
                                                     SectionContext& context)
    : upload_(upload), window_(window), context_(context), file_(upload.file()) {
  window_.set_judge([this](const InFlightAnswer& write) { Judge(write); });
  file_.set_settle([this](int64_t line) { return window_.SettleBefore(line); });
  upload_.reporter().set_before_question(
      [this] { return window_.SettleBefore(file_.line_number()); });
}

PipelinedIngredientUpload::~PipelinedIngredientUpload() {
  // The callbacks capture this object, while the file, the reporter and the window are used or
  // destroyed after it, so none may keep one.
  file_.set_settle(nullptr);
  upload_.reporter().set_before_question(nullptr);
  window_.set_judge(nullptr);
}

bool PipelinedIngredientUpload::Line() {
  const int64_t line_number = file_.line_number();
  if (peeked_ > 0) --peeked_;
  std::optional<IngredientUpload::LineFields> line = upload_.Parse();
  if (window_.stopped()) return false;
  if (!line) return true;
  // Room for this line's write once its read is collected.
  if (!window_.MakeRoom(2)) return false;
  if (ahead_.empty() || ahead_.front().entry.line != line_number) {
    ahead_.push_front({{InFlightKind::kReadPlu, line->number, line_number}});
    unwritten_.insert(line->number);
    Send(ahead_.front());
  }
  // Later reads go out before this line's own read is awaited, so the scale has work during the
  // wait.
  ReadAhead();
  InFlightAnswer read = ahead_.front();
  ahead_.pop_front();
  if (read.status >= 0) read = window_.CollectRead();
  SentPlu sent;
  const IngredientUpload::AfterRead after = upload_.Read(*line, read.status, read.result, &sent);
  if (window_.stopped()) return false;
  if (after != IngredientUpload::AfterRead::kWrite) {
    Unwritten(line->number);
    return after == IngredientUpload::AfterRead::kSkipped;
  }
  int32_t write_result = 0;
  // The line count travels with the write as its mark; if the write fails later, Judge sets the
  // count back to it.
  const HRESULT status = window_.Send(
      {InFlightKind::kWritePlu, line->number, line_number, context_.result.upload.lines},
      &write_result);
  Unwritten(line->number);
  if (status < 0) {
    // Not sent: the writes before it are named first.
    if (!window_.SettleBefore(line_number)) return false;
    if (!upload_.Written(line_number, line->number, status, write_result)) return Fail();
  }
  return true;
}

bool PipelinedIngredientUpload::Finish() {
  // The largest line number lies behind no write, so all of them are settled here.
  window_.SettleBefore(std::numeric_limits<int64_t>::max());
  window_.Abandon();
  return !window_.stopped();
}

void PipelinedIngredientUpload::Send(InFlightAnswer& read) {
  read.status = window_.Send(read.entry, &read.result);
}

void PipelinedIngredientUpload::ReadAhead() {
  while (window_.reads_in_flight() < Window() / 2 && window_.in_flight() < Window()) {
    std::string_view text;
    int64_t line_number = 0;
    if (!file_.Peek(peeked_ + 1, &text, &line_number)) return;
    const IngredientUpload::SplitLine split = upload_.Split(text);
    // The line is not counted in peeked_, so the next call looks at it again, once the earlier
    // write may have gone out.
    if (split.used() && unwritten_.count(*split.number) > 0) return;
    ++peeked_;
    // A line that is skipped needs no read.
    if (!split.used()) continue;
    ahead_.push_back({{InFlightKind::kReadPlu, *split.number, line_number}});
    unwritten_.insert(*split.number);
    Send(ahead_.back());
    if (ahead_.back().status < 0) return;
  }
}

void PipelinedIngredientUpload::Unwritten(int32_t number) {
  // Erasing by iterator drops one entry; erasing by value would drop all equal ones.
  if (auto it = unwritten_.find(number); it != unwritten_.end()) unwritten_.erase(it);
}

void PipelinedIngredientUpload::Judge(const InFlightAnswer& write) {
  if (upload_.Written(write.entry.line, write.entry.number, write.status, write.result)) return;
  // A line at a time would have read no further.
  context_.result.upload.lines = write.entry.mark;
  window_.Stop();
}

bool PipelinedIngredientUpload::Fail() {
  window_.Stop();
  return false;
}

}  // namespace velk
