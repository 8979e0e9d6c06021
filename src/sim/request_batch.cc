/*
 * Collects the answers to requests that arrived together, so that their writes share one store
 * transaction. Add answers a request and appends the encoded frame; Commit makes the writes final,
 * and if the transaction failed, Redo applies the requests one by one and rebuilds the frames.
 * `answered_` and `done_` run in parallel, one entry per request in each, and the chain state is
 * rewound before a redo. Clear starts the next batch.
 */
#include "sim/request_batch.h"

#include <utility>

#include "scalelink/result_codes.h"

namespace velk::sim {

void RequestBatch::Clear() {
  chain_at_start_ = chain_;
  transaction_.reset();
  failure_ = Status();
  unencodable_ = false;
  answered_.clear();
  done_.clear();
  frames_.clear();
}

// A failed or unencodable batch also counts as full, so it takes no more requests.
bool RequestBatch::full() const {
  return !failure_.ok() || unencodable_ || answered_.size() >= kBatchRequests ||
         frames_.size() >= kBatchAnswerBytes;
}

Status RequestBatch::Add(std::string_view body, const protocol::Request& request, bool alone) {
  Done& done = done_.emplace_back();
  done.body = body;
  done.begin = frames_.size();
  done.op = request.op;
  done.sequence = request.sequence;
  done.chain = request.chain;
  if (!chain_.Admits(request.op, request.chain)) {
    NotApplied(request.op, request.sequence);
  } else if (alone && empty()) {
    answer_ = service_.Handle(request);
  } else {
    answer_ = protocol::Answer();
    // Respond returning false means that the request has to go through the store, which is also
    // what Redo looks at.
    done.stored = !service_.Respond(request, &answer_);
    if (done.stored && failure_.ok()) {
      // Opened by the first request that needs the store, so a batch without one never begins a
      // transaction.
      if (!transaction_) {
        transaction_.emplace(service_.store());
        failure_ = transaction_->Begin();
      }
      if (failure_.ok()) failure_ = service_.Do(request, &answer_);
    }
    answer_.sequence = request.sequence;
  }
  const bool is_hello = request.op == protocol::Op::kHello;
  // The end offset is provisional; Encode sets it once the frame is appended.
  answered_.push_back(
      {request.op, is_hello ? request.version : request.number, answer_.result, frames_.size()});
  // A request of a failed batch is answered when it is done again.
  if (done.stored && !failure_.ok()) return Status();
  chain_.Answered(request.op, answer_.result);
  return Encode();
}

void RequestBatch::NotApplied(protocol::Op op, uint32_t sequence) {
  answer_ = protocol::Answer();
  answer_.op = op;
  answer_.sequence = sequence;
  answer_.result = kResultNotApplied;
}

Status RequestBatch::Encode() {
  if (const Status encoded = protocol::EncodeAnswer(answer_, &frame_); !encoded.ok()) {
    // Both entries are removed together to keep the two lists in step.
    unencodable_ = true;
    answered_.pop_back();
    done_.pop_back();
    return encoded;
  }
  frames_.append(frame_);
  answered_.back().end = frames_.size();
  return Status();
}

Status RequestBatch::Commit() {
  if (transaction_ && failure_.ok()) failure_ = transaction_->Commit();
  // Rolls back what was not committed.
  transaction_.reset();
  if (failure_.ok()) return Status();
  service_.log().Event(failure_.Message() + "; the " + std::to_string(answered_.size()) +
                       " requests that arrived together are done again one at a time");
  failure_ = Status();
  return Redo();
}

Status RequestBatch::Redo() {
  // The old frames are kept because answers that didn't use the store are copied from them.
  std::string before = std::move(frames_);
  frames_.clear();
  const size_t count = answered_.size();
  std::vector<Answered> answered = std::move(answered_);
  answered_.clear();
  std::vector<Done> done = std::move(done_);
  done_.clear();
  // No other connection's write comes between them: each read finds what it found the first
  // time, so the answers take as many bytes as they did.
  std::unique_lock<std::recursive_mutex> hold = service_.store().Hold();
  chain_ = chain_at_start_;
  protocol::Request request;
  for (size_t i = 0; i < count; ++i) {
    Done& again = done_.emplace_back(done[i]);
    again.begin = frames_.size();
    answered_.push_back(answered[i]);
    if (!chain_.Admits(again.op, again.chain)) {
      NotApplied(again.op, again.sequence);
      answered_.back().result = answer_.result;
      if (Status encoded = Encode(); !encoded.ok()) return encoded;
      continue;
    }
    if (!again.stored) {
      // Copies one whole frame: with begin 40 and end 64, the 24 bytes from offset 40.
      frames_.append(before, done[i].begin, answered[i].end - done[i].begin);
      answered_.back().end = frames_.size();
      chain_.Answered(again.op, answered[i].result);
      continue;
    }
    protocol::DecodeRequest(again.body, &request);
    answer_ = protocol::Answer();
    // A failure here is logged and the loop goes on, so one bad request doesn't stop those after
    // it.
    if (Status done_alone = service_.Do(request, &answer_); !done_alone.ok()) {
      service_.log().Event(done_alone.Message());
    }
    answer_.sequence = request.sequence;
    answered_.back().result = answer_.result;
    chain_.Answered(again.op, answer_.result);
    if (Status encoded = Encode(); !encoded.ok()) return encoded;
  }
  return Status();
}

}  // namespace velk::sim
