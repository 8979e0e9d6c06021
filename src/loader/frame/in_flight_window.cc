/*
 * Runs scale operations ahead through the link's pipeline, or one call at a time without it. Write
 * makes room, sends and returns; the answer is fetched later by MakeRoom, SettleBefore or Drain,
 * which take writes from the front of their queue and hand each to the judge. Reads wait in a
 * second queue that the caller empties through CollectRead. Once the judge calls Stop, those three
 * collect nothing more and Abandon clears what is left.
 */
#include "loader/frame/in_flight_window.h"

#include <algorithm>
#include <utility>

namespace velk {

bool IsRead(InFlightKind kind) {
  switch (kind) {
    case InFlightKind::kWritePlu:
    case InFlightKind::kWriteText:
    case InFlightKind::kWriteShopName:
      return false;
    case InFlightKind::kReadPlu:
    case InFlightKind::kReadText:
    case InFlightKind::kReadShopName:
      return true;
  }
  return false;
}

InFlightWindow::InFlightWindow(ITVelkSM& link, Reach reach) : link_(link) {
  void* pipeline = nullptr;
  if (reach == Reach::kPluWrites) {
    if (link.QueryInterface(IID_ITVelkSMPipeline, &pipeline) == kSOk && pipeline != nullptr) {
      pipeline_ = static_cast<ITVelkSMPipeline*>(pipeline);
    }
  } else if (link.QueryInterface(IID_ITVelkSMPipeline2, &pipeline) == kSOk && pipeline != nullptr) {
    records_ = static_cast<ITVelkSMPipeline2*>(pipeline);
    pipeline_ = records_;
  }
}

InFlightWindow::~InFlightWindow() { Abandon(); }

size_t InFlightWindow::window() const {
  if (pipeline_ == nullptr) return 1;
  // Clamped while still signed: a window of -1 gives 1, whereas -1 cast to size_t first would be
  // huge and MakeRoom would find room without end.
  return static_cast<size_t>(std::max<int32_t>(1, pipeline_->Window()));
}

HRESULT InFlightWindow::Send(const InFlightEntry& entry, int32_t* result) {
  HRESULT status = kEUnexpected;
  switch (entry.kind) {
    case InFlightKind::kWritePlu:
      status = pipeline_->SendWritePLU(entry.number, result);
      break;
    case InFlightKind::kWriteText:
      status = records_->SendWriteText(entry.number, result);
      break;
    case InFlightKind::kWriteShopName:
      status = records_->SendWriteShopName(entry.number, result);
      break;
    case InFlightKind::kReadPlu:
      status = records_->SendReadPLU(entry.number, result);
      break;
    case InFlightKind::kReadText:
      status = records_->SendReadText(entry.number, result);
      break;
    case InFlightKind::kReadShopName:
      status = records_->SendReadShopName(entry.number, result);
      break;
  }
  // Queued only when sent. Collecting pairs answers with entries by position and ignores the
  // number the link returns, so an entry with no answer pending would shift the later answers onto
  // wrong entries.
  if (status >= 0) (IsRead(entry.kind) ? reads_ : writes_).push_back(entry);
  return status;
}

InFlightAnswer InFlightWindow::Call(const InFlightEntry& entry) {
  InFlightAnswer answer{entry};
  int32_t* result = &answer.result;
  switch (entry.kind) {
    case InFlightKind::kWritePlu:
      answer.status = link_.WritePLU(entry.number, result);
      break;
    case InFlightKind::kWriteText:
      answer.status = link_.WriteText(entry.number, result);
      break;
    case InFlightKind::kWriteShopName:
      answer.status = link_.WriteShopName(entry.number, result);
      break;
    case InFlightKind::kReadPlu:
      answer.status = link_.ReadPLU(entry.number, kOleFalse, result);
      break;
    case InFlightKind::kReadText:
      answer.status = link_.ReadText(entry.number, kOleFalse, result);
      break;
    case InFlightKind::kReadShopName:
      answer.status = link_.ReadShopName(entry.number, kOleFalse, result);
      break;
  }
  return answer;
}

InFlightAnswer InFlightWindow::CollectRead() {
  InFlightAnswer answer{reads_.front()};
  reads_.pop_front();
  int32_t number = 0;
  answer.status = records_->CollectRead(&number, &answer.result);
  return answer;
}

// The entry leaves the queue before the judge runs, so a judge that looks at in_flight() finds the
// write it is judging already gone.
void InFlightWindow::CollectWrite() {
  InFlightAnswer answer{writes_.front()};
  writes_.pop_front();
  int32_t number = 0;
  answer.status = pipeline_->CollectWrite(&number, &answer.result);
  if (judge_) judge_(answer);
}

bool InFlightWindow::MakeRoom(size_t at_least) {
  // The window is asked for again on each pass. With 3 writes in flight and a window cut from 4 to
  // 2, 3 >= 2 and 2 >= 2 collect two, and the 1 left makes room. Reads count but are not collected
  // here.
  while (!stopped_ && !writes_.empty() && in_flight() >= std::max(at_least, window())) {
    CollectWrite();
  }
  return !stopped_;
}

// Looks at the front alone, so it relies on writes being queued in rising line order: a later line
// in front would hide an earlier one.
bool InFlightWindow::SettleBefore(int64_t line) {
  while (!stopped_ && !writes_.empty() && writes_.front().line < line) CollectWrite();
  return !stopped_;
}

bool InFlightWindow::Drain() {
  while (!stopped_ && !writes_.empty()) CollectWrite();
  return !stopped_;
}

bool InFlightWindow::Write(const InFlightEntry& entry) {
  if (pipeline_ == nullptr) return WriteAlone(entry).has_value() && !stopped_;
  if (!MakeRoom()) return false;
  InFlightAnswer answer{entry};
  answer.status = Send(entry, &answer.result);
  if (answer.status >= 0) return true;
  // Not sent: the writes before it are judged first.
  if (!Drain()) return false;
  if (judge_) judge_(answer);
  return !stopped_;
}

std::optional<InFlightAnswer> InFlightWindow::WriteAlone(const InFlightEntry& entry) {
  if (!Drain()) return std::nullopt;
  const InFlightAnswer answer = Call(entry);
  if (judge_) judge_(answer);
  return answer;
}

void InFlightWindow::Abandon() {
  int32_t number = 0;
  int32_t result = 0;
  // A queue fills only through a successful Send, so without a pipeline both loops end before
  // touching a null pointer.
  for (; !writes_.empty(); writes_.pop_front()) pipeline_->CollectWrite(&number, &result);
  for (; !reads_.empty(); reads_.pop_front()) records_->CollectRead(&number, &result);
}

}  // namespace velk
