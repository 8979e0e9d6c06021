/*
 * Sends the upload's reads and writes through the pipeline while their outcomes are handled in
 * file order. Line() takes the current line's read from the front of ahead_, collects it and sends
 * the write, which then waits in writes_; ReadAhead fills ahead_ from peeked lines. SettleBefore
 * collects the writes of earlier lines before a later line has its say. Finish must run after the
 * last Line(), since it empties the pipeline.
 */
#include "loader/ingredient/ingredient_pipeline.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "loader/frame/field_splitter.h"
#include "loader/frame/text_rules.h"

namespace velk {

PipelinedIngredientUpload::PipelinedIngredientUpload(IngredientUpload& upload,
                                                     ITVelkSMPipeline2& pipeline,
                                                     SectionContext& context)
    : upload_(upload), pipeline_(pipeline), context_(context), file_(upload.file()) {
  file_.set_settle([this](int64_t line) { return SettleBefore(line); });
  upload_.reporter().set_before_question([this] { return SettleBefore(file_.line_number()); });
}

// Both hooks hold `this`, while the file and the reporter live on after this object, so they are
// taken away here.
PipelinedIngredientUpload::~PipelinedIngredientUpload() {
  file_.set_settle(nullptr);
  upload_.reporter().set_before_question(nullptr);
}

bool PipelinedIngredientUpload::Line() {
  const int64_t line_number = file_.line_number();
  // A line that ReadAhead has looked at becomes the current one, so one line fewer lies peeked
  // beyond it.
  if (peeked_ > 0) --peeked_;
  std::optional<IngredientUpload::LineFields> line = upload_.Parse();
  if (failed_) return false;
  if (!line) return true;
  // Room for this line's write once its read is collected.
  while (!writes_.empty() && InFlight() >= Window()) {
    if (!CollectWrite()) return false;
  }
  if (ahead_.empty() || ahead_.front().line != line_number) {
    ahead_.push_front({line_number, line->number, kSOk, 0});
    unwritten_.insert(line->number);
    Send(ahead_.front());
  }
  ReadAhead();
  Ahead read = ahead_.front();
  ahead_.pop_front();
  HRESULT status = read.status;
  int32_t result = read.result;
  // Only a read that was sent has an answer to collect; otherwise the status of the failed send
  // goes on to upload_.Read as the outcome.
  if (status >= 0) {
    int32_t number = 0;
    status = pipeline_.CollectRead(&number, &result);
    --reads_in_flight_;
  }
  SentPlu sent;
  const IngredientUpload::AfterRead after = upload_.Read(*line, status, result, &sent);
  if (failed_) return false;
  if (after != IngredientUpload::AfterRead::kWrite) {
    // No write follows for this line, so a later line with the same PLU need not wait for one.
    Unwritten(line->number);
    return after == IngredientUpload::AfterRead::kSkipped;
  }
  int32_t write_result = 0;
  status = pipeline_.SendWritePLU(line->number, &write_result);
  Unwritten(line->number);
  if (status < 0) {
    // Not sent: the writes before it are named first.
    if (!SettleBefore(line_number)) return false;
    if (!upload_.Written(line_number, line->number, status, write_result)) return Fail();
    return true;
  }
  writes_.push_back({line_number, line->number, context_.result.upload.lines});
  return true;
}

// The largest line number settles the remaining writes in order. After a failure the loops below
// still collect what is in flight but drop the outcomes, so that no answer stays behind in the
// pipeline.
bool PipelinedIngredientUpload::Finish() {
  if (!failed_) SettleBefore(std::numeric_limits<int64_t>::max());
  int32_t number = 0;
  int32_t result = 0;
  while (!writes_.empty()) {
    pipeline_.CollectWrite(&number, &result);
    writes_.pop_front();
  }
  while (reads_in_flight_ > 0) {
    pipeline_.CollectRead(&number, &result);
    --reads_in_flight_;
  }
  return !failed_;
}

void PipelinedIngredientUpload::Send(Ahead& read) {
  read.status = pipeline_.SendReadPLU(read.number, &read.result);
  if (read.status >= 0) ++reads_in_flight_;
}

void PipelinedIngredientUpload::ReadAhead() {
  // The current line's own read still counts here: a window of 8 allows 4 reads, so three lines
  // ahead, and a window of 2 allows none ahead.
  while (reads_in_flight_ < Window() / 2 && InFlight() < Window()) {
    std::string_view text;
    int64_t line_number = 0;
    if (!file_.Peek(peeked_ + 1, &text, &line_number)) return;
    std::array<std::string_view, 3> fields;
    SplitFields(text, upload_.delimiter(), fields);
    const std::optional<int32_t> number = TextToInt(fields[0]);
    // Returning before peeked_ goes up makes the next call look at this same line again, when the
    // earlier write may have gone out.
    if (number && TextToInt(fields[1]) && unwritten_.count(*number) > 0) return;
    ++peeked_;
    // A line that is skipped needs no read.
    if (!number || !TextToInt(fields[1])) continue;
    ahead_.push_back({line_number, *number, kSOk, 0});
    unwritten_.insert(*number);
    Send(ahead_.back());
    if (ahead_.back().status < 0) return;
  }
}

void PipelinedIngredientUpload::Unwritten(int32_t number) {
  // Erasing by iterator removes one entry; erasing by value would also release other lines that
  // still have to write this PLU.
  if (auto it = unwritten_.find(number); it != unwritten_.end()) unwritten_.erase(it);
}

bool PipelinedIngredientUpload::CollectWrite() {
  const Write write = writes_.front();
  writes_.pop_front();
  int32_t number = 0;
  int32_t result = 0;
  const HRESULT status = pipeline_.CollectWrite(&number, &result);
  if (upload_.Written(write.line, write.number, status, result)) return true;
  // A line at a time would have read no further.
  context_.result.upload.lines = write.lines_read;
  return Fail();
}

bool PipelinedIngredientUpload::Fail() {
  failed_ = true;
  return false;
}

bool PipelinedIngredientUpload::SettleBefore(int64_t line) {
  if (failed_) return false;
  while (!writes_.empty() && writes_.front().line < line) {
    if (!CollectWrite()) return false;
  }
  return true;
}

ITVelkSMPipeline2* IngredientPipeline(SectionContext& context, bool verify) {
  void* pipeline = nullptr;
  if (verify || context.link.QueryInterface(IID_ITVelkSMPipeline2, &pipeline) != kSOk) {
    return nullptr;
  }
  return static_cast<ITVelkSMPipeline2*>(pipeline);
}

}  // namespace velk
