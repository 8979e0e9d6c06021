// TVelkSM's pipeline: requests sent ahead within the window and their answers collected in
// the order they went out.
#include <algorithm>

#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"

namespace velk {
namespace {

// With this many operations in flight, each send call first takes in the answers that have
// arrived, so that the scale never waits for this end to read while this end waits for it to
// read.
constexpr size_t kDrainFrom = 32;
// Requests sent ahead wait to go out together in one send call until they are this many bytes,
// the oldest of them this old, or an answer is waited for.
constexpr size_t kSendBatchBytes = 32 * 1024;
constexpr auto kSendBatchTime = std::chrono::microseconds(500);

}  // namespace

HRESULT TVelkSM::SendAhead(protocol::Request& request, Queue& queue, int32_t* result) {
  if (result == nullptr) return kEPointer;
  DropTotalsAhead();
  // A window that sizes itself may shrink below what is in flight: only its bound is a limit.
  const int32_t limit = window_.fixed() > 0 ? window_.fixed() : WindowSizer::kMax;
  if (in_flight() >= static_cast<size_t>(limit)) {
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  const Deadline deadline = TimeoutDeadline();
  if (const Status sent = Send(request); !sent.ok()) return LinkOutcome(sent, result);
  InFlight& entry = queue.entries.emplace_back();
  entry.op = request.op;
  entry.number = request.number;
  entry.sequence = request.sequence;
  entry.chain = request.op == protocol::Op::kWritePluChained ? request.chain : 0;
  entry.sent_at = env_.Now();
  window_.Sent(frame_.size(), &queue == &reads_);
  peak_in_flight_ = std::max(peak_in_flight_, in_flight());
  if (outgoing_.size() < kSendBatchBytes && entry.sent_at - outgoing_since_ < kSendBatchTime) {
    return kSOk;
  }
  if (in_flight() >= kDrainFrom) ReceiveArrived();
  // A failure to send reaches every operation in flight, this one included, when collected.
  Flush(deadline);
  return kSOk;
}

HRESULT TVelkSM::SendWritePLU(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWritePlu, number);
  request.plu = plu();
  return SendAhead(request, writes_, result);
}

HRESULT TVelkSM::SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) {
  if (result == nullptr) return kEPointer;
  if (socket_.is_open() && peer_version_ < protocol::VersionOf(protocol::Op::kWritePluChained)) {
    // Connected since to a scale without chained writes.
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  // A chain begun stays the one to join, even when its first write could not be sent.
  if (first != kOleFalse || chain_ == 0) ++chain_;
  protocol::Request& request = NewRequest(protocol::Op::kWritePluChained, number);
  request.plu = plu();
  request.chain = chain_;
  return SendAhead(request, writes_, result);
}

HRESULT TVelkSM::SendWriteText(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWriteText, number);
  request.text = text();
  return SendAhead(request, writes_, result);
}

HRESULT TVelkSM::SendWriteShopName(int32_t number, int32_t* result) {
  protocol::Request& request = NewRequest(protocol::Op::kWriteShopName, number);
  request.shop_name = shop_name();
  return SendAhead(request, writes_, result);
}

HRESULT TVelkSM::SendReadPLU(int32_t number, int32_t* result) {
  return SendAhead(NewRequest(protocol::Op::kReadPlu, number), reads_, result);
}

HRESULT TVelkSM::SendReadText(int32_t number, int32_t* result) {
  return SendAhead(NewRequest(protocol::Op::kReadText, number), reads_, result);
}

HRESULT TVelkSM::SendReadShopName(int32_t number, int32_t* result) {
  return SendAhead(NewRequest(protocol::Op::kReadShopName, number), reads_, result);
}

void TVelkSM::ReceiveNext(Deadline deadline) {
  // Answers come in the order the requests went out: the older of the two queues' first waiting
  // entries is answered next.
  Queue* queue = nullptr;
  if (reads_.waiting()) queue = &reads_;
  if (writes_.waiting() && (queue == nullptr || writes_.entries[writes_.answered].sequence <
                                                    reads_.entries[reads_.answered].sequence)) {
    queue = &writes_;
  }
  if (queue == nullptr) return;
  InFlight& entry = queue->entries[queue->answered];
  // A failure marks this entry and every later one.
  if (!Receive(entry.op, entry.sequence, deadline, &answer_).ok()) return;
  window_.Answered(env_.Now() - entry.sent_at, in_flight(), answer_bytes_, queue == &reads_);
  entry.result = answer_.result;
  if (entry.chain != 0 && entry.result < 0) broken_chain_ = entry.chain;
  entry.delivered = answer_.delivered;
  // Kept as it came, a few hundred bytes, and decoded when collected: a decoded record takes
  // several times that, and many reads may wait ahead.
  if (entry.delivered && queue == &reads_) entry.answer.assign(answer_body_);
  ++queue->answered;
}

void TVelkSM::ReceiveArrived() {
  while ((reads_.waiting() || writes_.waiting()) && socket_.is_open()) {
    reader_.Poll(socket_);
    if (!reader_.HasFrame()) return;
    ReceiveNext(TimeoutDeadline());
  }
}

TVelkSM::InFlight TVelkSM::Collect(Queue& queue) {
  while (queue.answered == 0) ReceiveNext(TimeoutDeadline());
  InFlight entry = std::move(queue.entries.front());
  queue.entries.pop_front();
  --queue.answered;
  return entry;
}

HRESULT TVelkSM::CollectWrite(int32_t* number, int32_t* result) {
  if (number == nullptr || result == nullptr) return kEPointer;
  if (writes_.entries.empty()) return kEUnexpected;
  const InFlight write = Collect(writes_);
  *number = write.number;
  *result = write.result;
  // Each write that the failure met says why, as the call that met it did.
  if (!write.failure.ok()) Fail(write.failure.Message());
  return LinkOutcome(write.failure, result);
}

HRESULT TVelkSM::CollectRead(int32_t* number, int32_t* result) {
  if (number == nullptr || result == nullptr) return kEPointer;
  if (reads_.entries.empty()) return kEUnexpected;
  InFlight read = Collect(reads_);
  *number = read.number;
  *result = read.result;
  if (!read.failure.ok()) Fail(read.failure.Message());
  // Its body decoded once already, when it arrived.
  if (!read.delivered || !protocol::DecodeAnswer(read.answer, &answer_).ok()) {
    Undelivered(read.op == protocol::Op::kReadPlu    ? Kind::kPlu
                : read.op == protocol::Op::kReadText ? Kind::kText
                                                     : Kind::kShopName);
  } else if (read.op == protocol::Op::kReadPlu) {
    LoadPlu(answer_.plu);
  } else if (read.op == protocol::Op::kReadText) {
    LoadText(answer_.text);
  } else {
    LoadShopName(answer_.shop_name);
  }
  return LinkOutcome(read.failure, result);
}

}  // namespace velk
