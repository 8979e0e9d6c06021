#include "sim/request_batch.h"

#include <utility>

#include "scalelink/result_codes.h"

namespace velk::sim {

void RequestBatch::Clear() {
  chain_at_start_ = chain_;
  transaction_.reset();
  failure_.clear();
  unencodable_ = false;
  answered_.clear();
  done_.clear();
  frames_.clear();
}

bool RequestBatch::full() const {
  return !failure_.empty() || unencodable_ || answered_.size() >= kBatchRequests ||
         frames_.size() >= kBatchAnswerBytes;
}

bool RequestBatch::Add(std::string_view body, const protocol::Request& request, bool alone,
                       std::string* error) {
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
    done.stored = !service_.Respond(request, &answer_);
    if (done.stored && failure_.empty()) {
      if (!transaction_) {
        transaction_.emplace(service_.store());
        transaction_->Begin(&failure_);
      }
      if (failure_.empty()) service_.Do(request, &answer_, &failure_);
    }
    answer_.sequence = request.sequence;
  }
  const bool is_hello = request.op == protocol::Op::kHello;
  answered_.push_back(
      {request.op, is_hello ? request.version : request.number, answer_.result, frames_.size()});
  // A request of a failed batch is answered when it is done again.
  if (done.stored && !failure_.empty()) return true;
  chain_.Answered(request.op, answer_.result);
  return Encode(error);
}

void RequestBatch::NotApplied(protocol::Op op, uint32_t sequence) {
  answer_ = protocol::Answer();
  answer_.op = op;
  answer_.sequence = sequence;
  answer_.result = kResultNotApplied;
}

bool RequestBatch::Encode(std::string* error) {
  if (const Status encoded = protocol::EncodeAnswer(answer_, &frame_); !encoded.ok()) {
    *error = encoded.Message();
    unencodable_ = true;
    answered_.pop_back();
    done_.pop_back();
    return false;
  }
  frames_.append(frame_);
  answered_.back().end = frames_.size();
  return true;
}

bool RequestBatch::Commit(std::string* error) {
  if (transaction_ && failure_.empty()) transaction_->Commit(&failure_);
  // Rolls back what was not committed.
  transaction_.reset();
  if (failure_.empty()) return true;
  service_.log().Event(failure_ + "; the " + std::to_string(answered_.size()) +
                       " requests that arrived together are done again one at a time");
  failure_.clear();
  return Redo(error);
}

bool RequestBatch::Redo(std::string* error) {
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
      if (!Encode(error)) return false;
      continue;
    }
    if (!again.stored) {
      frames_.append(before, done[i].begin, answered[i].end - done[i].begin);
      answered_.back().end = frames_.size();
      chain_.Answered(again.op, answered[i].result);
      continue;
    }
    protocol::DecodeRequest(again.body, &request);
    answer_ = protocol::Answer();
    std::string failure;
    service_.Do(request, &answer_, &failure);
    if (!failure.empty()) service_.log().Event(failure);
    answer_.sequence = request.sequence;
    answered_.back().result = answer_.result;
    chain_.Answered(again.op, answer_.result);
    if (!Encode(error)) return false;
  }
  return true;
}

}  // namespace velk::sim
