#include "scalelink/tvelksm.h"

#include <algorithm>
#include <optional>

#include "platform/code_page.h"
#include "scalelink/frame_io.h"
#include "scalelink/result_codes.h"
#include "scalelink/scale_memory.h"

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
// The first ReadPLUTotals of a download asks for this many PLUs, and each next one for twice
// as many, up to the window: a short download ends early, a long one takes few round trips.
constexpr int32_t kFirstTotalsCount = 16;

}  // namespace

std::string TVelkSM::ResultOfTheLink(int32_t result) {
  return "the scale answered result " + std::to_string(result) + ", which only the link gives";
}

HRESULT TVelkSM::set_IPAddress(const std::u16string& address) {
  address_ = Utf16ToUtf8(address);
  return kSOk;
}

HRESULT TVelkSM::set_Connected(TOLEBOOL connected) {
  socket_.Close();
  reads_ = Queue();
  writes_ = Queue();
  chain_ = broken_chain_ = 0;
  outgoing_.clear();
  streamed_.clear();
  totals_ahead_ = TotalsAhead();
  stream_ = TotalsStream();
  left_stream_ = 0;
  stream_on_ = false;
  peer_version_ = 0;
  closed_by_.clear();
  if (connected == kOleFalse) return kSOk;
  return Connect();
}

HRESULT TVelkSM::set_Port(int32_t port) {
  if (!kPortRange.Contains(port)) return kEInvalidArg;
  port_ = port;
  return kSOk;
}

HRESULT TVelkSM::set_TimeoutMs(int32_t milliseconds) {
  if (!kTimeoutRange.Contains(milliseconds)) return kEInvalidArg;
  timeout_ms_ = milliseconds;
  return kSOk;
}

HRESULT TVelkSM::set_Window(int32_t window) {
  // 0 lets the window size itself. The window of operations already in flight stays as it was
  // until they are collected.
  if ((window != kDefaultWindow && !kWindowRange.Contains(window)) || in_flight() > 0) {
    return kEInvalidArg;
  }
  window_setting_ = window;
  window_.Reset(window, window_.byte_bound());
  return kSOk;
}

HRESULT TVelkSM::set_Diagnostics(ITVelkSMDiagnostics* sink) {
  diagnostics_ = sink;
  return kSOk;
}

void TVelkSM::Diagnose(const std::string& line) {
  if (diagnostics_ != nullptr) diagnostics_->Diagnostic(line);
}

void TVelkSM::Fail(const std::string& why) {
  last_error_ = why;
  if (diagnostics_ != nullptr) diagnostics_->FailureReason(why);
}

HRESULT TVelkSM::Connect() {
  std::string error;
  // The connect and the handshake share one bound.
  Deadline deadline = DeadlineAfter(timeout_ms_);
  const std::string where = address_ + ":" + std::to_string(port_) + ": ";
  protocol::Answer answer;
  int32_t result = 0;
  HRESULT handshake = kSOk;
  for (;;) {
    IoStatus status = socket_.Connect(address_, static_cast<uint16_t>(port_), deadline, &error);
    if (status != IoStatus::kOk) {
      Fail(where + error);
      return status == IoStatus::kTimeout ? kVelkETimeout : kVelkEUnreachable;
    }
    handshake = Greet(hello_version_, deadline, &answer);
    // A scale of the older version refuses ours and closes: it is greeted in its own.
    const bool older = handshake == kSOk && answer.result == kResultBadVersion &&
                       answer.version >= protocol::kOldestVersion &&
                       answer.version < hello_version_;
    if (!older) break;
    hello_version_ = answer.version;
    socket_.Close();
  }
  if (handshake != kSOk) {
    Fail(where + last_error_);
    return handshake;
  }
  if (answer.version < protocol::kOldestVersion || answer.version > hello_version_) {
    // Said to the person running the program: otherwise an old scale would look like a dead
    // one.
    error = "the scale speaks protocol version " + std::to_string(answer.version) +
            "; this link speaks versions " + std::to_string(protocol::kOldestVersion) + " to " +
            std::to_string(protocol::kVersion);
    Diagnose(error);
    return LinkFailed(kVelkEProtocol, kResultProtocolError, &result, where + error);
  }
  if (answer.result == kResultBusy) {
    return LinkFailed(kVelkEBusy, kResultBusy, &result,
                      where + "the scale is busy: every place it serves is taken; try again later");
  }
  if (answer.result != kResultOk) {
    return LinkFailed(
        kVelkEProtocol, kResultProtocolError, &result,
        where + "the scale refused the handshake (result " + std::to_string(answer.result) + ")");
  }
  peer_version_ = answer.version;
  return kSOk;
}

HRESULT TVelkSM::Greet(uint16_t version, Deadline deadline, protocol::Answer* answer) {
  std::string error;
  // Without it the link still works, waiting for each answer before receiving it.
  socket_.SetReceiveTimeout(timeout_ms_, &error);
  // A scale with Nagle's algorithm on holds each answer until the one before is acknowledged:
  // a pipeline that waits for a read behind a write would wait out the delayed acknowledgement
  // on every line. A call at a time needs none: its next request carries the acknowledgement.
  if (window_setting_ != 1) socket_.AcknowledgeAtOnce();
  window_.Reset(window_setting_, socket_.SetBufferBytes(WindowSizer::kBufferBytes));
  peak_in_flight_ = 0;
  reader_.Clear();
  outgoing_.clear();
  last_sequence_ = 0;
  flushed_sequence_ = 0;
  protocol::Request hello;
  hello.version = version;
  int32_t result = 0;
  const auto sent_at = std::chrono::steady_clock::now();
  const HRESULT status = RoundTrip(hello, deadline, answer, &result);
  if (status == kSOk) window_.Greeted(std::chrono::steady_clock::now() - sent_at);
  return status;
}

HRESULT TVelkSM::LinkFailed(HRESULT status, int32_t link_result, int32_t* result,
                            const std::string& why) {
  socket_.Close();
  outgoing_.clear();
  Fail(why);
  closed_by_ = why;
  *result = link_result;
  // What is still in flight went out on the connection now gone: each fails the same way.
  FailInFlight(status, link_result);
  return status;
}

void TVelkSM::FailInFlight(HRESULT status, int32_t link_result) {
  for (Queue* queue : {&reads_, &writes_}) {
    for (size_t i = queue->answered; i < queue->entries.size(); ++i) {
      InFlight& entry = queue->entries[i];
      // Behind a refusal in its chain, the scale did not apply it, whether it came or not.
      const bool held = entry.chain != 0 && entry.chain == broken_chain_;
      entry.status = held ? kSOk : status;
      entry.result = held ? kResultNotApplied : link_result;
      if (!held) entry.why = last_error_;
    }
    queue->answered = queue->entries.size();
  }
}

HRESULT TVelkSM::RoundTrip(protocol::Request& request, Deadline deadline, protocol::Answer* answer,
                           int32_t* result) {
  DropTotalsAhead();
  if (in_flight() > 0) {
    Fail("operations in flight");
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  HRESULT status = Send(request, result);
  if (status != kSOk) return status;
  return Receive(request.op, request.sequence, deadline, answer, result);
}

HRESULT TVelkSM::Send(protocol::Request& request, int32_t* result) {
  if (!socket_.is_open()) {
    Fail(closed_by_.empty() ? "not connected"
                            : "the connection was closed by an earlier failure: " + closed_by_);
    *result = kResultNotConnected;
    return kVelkENotConnected;
  }
  std::string error;
  const bool numbered = request.op != protocol::Op::kHello;
  if (numbered) request.sequence = last_sequence_ + 1;
  if (!protocol::EncodeRequest(request, &frame_, &error)) {
    Fail(error);
    *result = kResultFieldTooLong;
    return kEInvalidArg;
  }
  if (numbered) last_sequence_ = request.sequence;
  if (outgoing_.empty()) outgoing_since_ = std::chrono::steady_clock::now();
  outgoing_ += frame_;
  return kSOk;
}

HRESULT TVelkSM::Flush(Deadline deadline, int32_t* result) {
  if (outgoing_.empty()) return kSOk;
  std::string error;
  const HRESULT status =
      FrameFailed(protocol::WriteFrame(socket_, outgoing_, deadline, &error), error, result);
  outgoing_.clear();
  flushed_sequence_ = last_sequence_;
  return status;
}

HRESULT TVelkSM::Receive(protocol::Op op, uint32_t sequence, Deadline deadline,
                         protocol::Answer* answer, int32_t* result) {
  // What waits to go out goes before any wait for an answer: the answer may be behind it, and
  // the scale may as well be busy meanwhile. An answer that has arrived needs no send call.
  const bool unsent = sequence > flushed_sequence_ || op == protocol::Op::kHello;
  if (!unsent && !reader_.HasFrame()) reader_.Poll(socket_);
  HRESULT status = unsent || !reader_.HasFrame() ? Flush(deadline, result) : kSOk;
  if (status != kSOk) return status;
  std::string error;
  std::string_view body;
  for (;;) {
    status = FrameFailed(reader_.Next(socket_, deadline, &body, &error), error, result);
    if (status != kSOk) return status;
    if (!protocol::DecodeAnswer(body, answer, &error)) {
      return LinkFailed(kVelkEProtocol, kResultProtocolError, result, "malformed answer: " + error);
    }
    // The parts of a stream left behind come before this answer: the scale sent no more once
    // this answer's request reached it.
    if (left_stream_ == 0 || answer->op != protocol::Op::kStreamPluTotals ||
        answer->sequence != left_stream_) {
      break;
    }
  }
  left_stream_ = 0;
  answer_bytes_ = protocol::kFrameHeaderBytes + body.size();
  answer_body_ = body;
  if (answer->op != op) {
    return LinkFailed(kVelkEProtocol, kResultProtocolError, result,
                      std::string("answer to ") + protocol::OpName(answer->op) + " instead of " +
                          protocol::OpName(op));
  }
  if (answer->sequence != sequence) {
    return LinkFailed(kVelkEProtocol, kResultProtocolError, result,
                      "answer to request " + std::to_string(answer->sequence) + " instead of " +
                          std::to_string(sequence) + " (a repeated or stray answer)");
  }
  if (op != protocol::Op::kHello && answer->result <= kResultLinkFailure) {
    return LinkFailed(kVelkEProtocol, kResultProtocolError, result,
                      ResultOfTheLink(answer->result));
  }
  return kSOk;
}

HRESULT TVelkSM::FrameFailed(protocol::FrameStatus status, const std::string& error,
                             int32_t* result) {
  switch (status) {
    case protocol::FrameStatus::kOk:
      break;
    case protocol::FrameStatus::kTimeout:
      return LinkFailed(kVelkETimeout, kResultTimeout, result,
                        "no answer within " + std::to_string(timeout_ms_) + " ms");
    case protocol::FrameStatus::kMalformed:
      return LinkFailed(kVelkEProtocol, kResultProtocolError, result, error);
    case protocol::FrameStatus::kClosed:
    case protocol::FrameStatus::kError:
      return LinkFailed(kVelkEConnectionLost, kResultConnectionLost, result,
                        error.empty() ? "the scale closed the connection" : error);
  }
  return kSOk;
}

HRESULT TVelkSM::QueryInterface(const GUID& iid, void** object) {
  if (object != nullptr && iid == IID_ITVelkSMSettings) {
    *object = static_cast<ITVelkSMSettings*>(this);
    return kSOk;
  }
  if (object != nullptr && iid == IID_ITVelkSMLinkFigures) {
    *object = static_cast<ITVelkSMLinkFigures*>(this);
    return kSOk;
  }
  const bool pipelined = window_.window() >= 2;
  if (object != nullptr && iid == IID_ITVelkSMPipeline3) {
    const bool chained =
        pipelined && peer_version_ >= protocol::VersionOf(protocol::Op::kWritePluChained);
    *object = chained ? static_cast<ITVelkSMPipeline3*>(this) : nullptr;
    return chained ? kSOk : kENoInterface;
  }
  return OfferPipeline(iid, pipelined ? this : nullptr, pipelined ? this : nullptr,
                       pipelined && peer_version_ >= 3 ? this : nullptr, object);
}

HRESULT TVelkSM::GetLinkFigures(LinkFigures* figures) {
  if (figures == nullptr) return kEPointer;
  figures->window = window_.window();
  figures->fixed = window_.fixed() > 0;
  figures->byte_bound = figures->fixed ? 0 : static_cast<int64_t>(window_.byte_bound());
  figures->most_in_flight = static_cast<int64_t>(peak_in_flight_);
  figures->round_trip_ms = std::chrono::duration<double, std::milli>(window_.round_trip()).count();
  return kSOk;
}

HRESULT TVelkSM::SendAhead(protocol::Request& request, Queue& queue, int32_t* result) {
  if (result == nullptr) return kEPointer;
  DropTotalsAhead();
  // A window that sizes itself may shrink below what is in flight: only its bound is a limit.
  const int32_t limit = window_.fixed() > 0 ? window_.fixed() : WindowSizer::kMax;
  if (in_flight() >= static_cast<size_t>(limit)) {
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  const Deadline deadline = DeadlineAfter(timeout_ms_);
  HRESULT status = Send(request, result);
  if (status != kSOk) return status;
  InFlight& entry = queue.entries.emplace_back();
  entry.op = request.op;
  entry.number = request.number;
  entry.sequence = request.sequence;
  entry.chain = request.op == protocol::Op::kWritePluChained ? request.chain : 0;
  entry.sent_at = std::chrono::steady_clock::now();
  window_.Sent(frame_.size(), &queue == &reads_);
  peak_in_flight_ = std::max(peak_in_flight_, in_flight());
  if (outgoing_.size() < kSendBatchBytes && entry.sent_at - outgoing_since_ < kSendBatchTime) {
    return kSOk;
  }
  if (in_flight() >= kDrainFrom) ReceiveArrived();
  // A failure to send reaches every operation in flight, this one included, when collected.
  int32_t ignored = 0;
  Flush(deadline, &ignored);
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
  int32_t result = 0;
  // A failure marks this entry and every later one.
  if (Receive(entry.op, entry.sequence, deadline, &answer_, &result) != kSOk) return;
  window_.Answered(std::chrono::steady_clock::now() - entry.sent_at, in_flight(), answer_bytes_,
                   queue == &reads_);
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
    ReceiveNext(DeadlineAfter(timeout_ms_));
  }
}

TVelkSM::InFlight TVelkSM::Collect(Queue& queue) {
  while (queue.answered == 0) ReceiveNext(DeadlineAfter(timeout_ms_));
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
  if (write.status < 0) Fail(write.why);
  return write.status;
}

HRESULT TVelkSM::CollectRead(int32_t* number, int32_t* result) {
  if (number == nullptr || result == nullptr) return kEPointer;
  if (reads_.entries.empty()) return kEUnexpected;
  InFlight read = Collect(reads_);
  *number = read.number;
  *result = read.result;
  if (read.status < 0) Fail(read.why);
  std::string error;
  if (!read.delivered || !protocol::DecodeAnswer(read.answer, &answer_, &error)) {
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
  return read.status;
}

HRESULT TVelkSM::StreamTotals(TOLEBOOL on) {
  DropTotalsAhead();
  stream_on_ = on != kOleFalse;
  streamed_.clear();
  streamed_count_ = std::min(kFirstTotalsCount, TotalsCountBound());
  return kSOk;
}

int32_t TVelkSM::TotalsCountBound() const {
  return window_.fixed() > 0 ? window_.fixed() : protocol::kMaxTotalsPerAnswer;
}

namespace {

// The download ends at this PLU's answer: the scale has no more, or its last value says so.
bool EndsTheDownload(const protocol::TotalsAnswer& one) {
  return one.next == kResultNoMoreTotals ||
         (one.delivered && one.totals.status[kTotalsRows - 1][kTotalsRows - 1] == 0);
}

}  // namespace

HRESULT TVelkSM::AskForTotals(int32_t after_plu) {
  totals_ahead_ = TotalsAhead();
  totals_ahead_.after = after_plu;
  totals_ahead_.count = streamed_count_;
  streamed_count_ = std::min(2 * streamed_count_, TotalsCountBound());
  protocol::Request& request = NewRequest(protocol::Op::kReadPluTotals, after_plu);
  request.count = static_cast<uint16_t>(totals_ahead_.count);
  const Deadline deadline = DeadlineAfter(timeout_ms_);
  totals_ahead_.status = Send(request, &totals_ahead_.result);
  if (totals_ahead_.status == kSOk) totals_ahead_.status = Flush(deadline, &totals_ahead_.result);
  totals_ahead_.sequence = request.sequence;
  totals_ahead_.asked = true;
  return totals_ahead_.status;
}

void TVelkSM::DropTotalsAhead() {
  LeaveStream();
  if (!totals_ahead_.asked) return;
  const TotalsAhead ahead = totals_ahead_;
  totals_ahead_ = TotalsAhead();
  int32_t result = 0;
  // What came for a call that is no longer made is dropped; a link that fails meanwhile fails.
  if (ahead.status == kSOk) {
    Receive(protocol::Op::kReadPluTotals, ahead.sequence, DeadlineAfter(timeout_ms_), &answer_,
            &result);
  }
}

HRESULT TVelkSM::NextStreamedTotal(int32_t after_plu, int32_t* next) {
  // A scale of version 4 streams them: tvelksm_totals_stream.cc.
  if ((streamed_.empty() || streamed_after_ != after_plu) && peer_version_ >= 4) {
    streamed_.clear();
    if (const HRESULT status = ReceiveStreamPart(after_plu, next); status != kSOk) {
      Undelivered(Kind::kTotals);
      return status;
    }
    streamed_after_ = after_plu;
  }
  if (streamed_.empty() || streamed_after_ != after_plu) {
    // A call that asks for another PLU than the next one received starts afresh from it.
    streamed_.clear();
    if (!totals_ahead_.asked || totals_ahead_.after != after_plu) {
      DropTotalsAhead();
      AskForTotals(after_plu);
    }
    const TotalsAhead asked = totals_ahead_;
    totals_ahead_ = TotalsAhead();
    HRESULT status = asked.status;
    *next = asked.result;
    if (status == kSOk) {
      status = Receive(protocol::Op::kReadPluTotals, asked.sequence, DeadlineAfter(timeout_ms_),
                       &answer_, next);
    }
    if (status == kSOk && (answer_.totals_list.empty() ||
                           answer_.totals_list.size() > static_cast<size_t>(asked.count))) {
      status = LinkFailed(kVelkEProtocol, kResultProtocolError, next,
                          "ReadPLUTotals answered " + std::to_string(answer_.totals_list.size()) +
                              " PLUs for 1 to " + std::to_string(asked.count));
    }
    for (size_t i = 0; status == kSOk && i < answer_.totals_list.size(); ++i) {
      if (answer_.totals_list[i].next <= kResultLinkFailure) {
        status = LinkFailed(kVelkEProtocol, kResultProtocolError, next,
                            ResultOfTheLink(answer_.totals_list[i].next));
      }
    }
    if (status == kSOk) {
      // Parts after the end would be dropped unread, and command 38 would then clear them.
      const auto& parts = answer_.totals_list;
      const auto end = std::find_if(parts.begin(), parts.end(), EndsTheDownload);
      if (end != parts.end() && end + 1 != parts.end()) {
        status = LinkFailed(kVelkEProtocol, kResultProtocolError, next,
                            "ReadPLUTotals answered " + std::to_string(parts.end() - end - 1) +
                                " PLUs after the end of the totals");
      }
    }
    if (status != kSOk) {
      Undelivered(Kind::kTotals);
      return status;
    }
    for (protocol::TotalsAnswer& one : answer_.totals_list) streamed_.push_back(std::move(one));
    streamed_after_ = after_plu;
    // The next ones are asked for while these are handed out. A failure to send is the answer
    // of the call that would have asked.
    if (protocol::TotalsGoOn(streamed_.back())) AskForTotals(streamed_.back().next);
  }
  protocol::TotalsAnswer one = std::move(streamed_.front());
  streamed_.pop_front();
  *next = one.next;
  // The next one received answers the call that asks for the PLU after this one.
  streamed_after_ = one.next;
  if (one.delivered) {
    LoadTotals(one.totals);
  } else {
    Undelivered(Kind::kTotals);
  }
  return kSOk;
}

template <typename Load>
HRESULT TVelkSM::Read(protocol::Op op, int32_t number, std::optional<Kind> kind, int32_t* result,
                      Load load) {
  if (result == nullptr) return kEPointer;
  HRESULT status = RoundTrip(NewRequest(op, number), DeadlineAfter(timeout_ms_), &answer_, result);
  if (status == kSOk) *result = answer_.result;
  if (status == kSOk && answer_.delivered) {
    load(answer_);
  } else if (kind) {
    Undelivered(*kind);
  }
  return status;
}

protocol::Request& TVelkSM::NewRequest(protocol::Op op, int32_t number) {
  request_.op = op;
  request_.number = number;
  return request_;
}

HRESULT TVelkSM::Write(protocol::Request& request, int32_t* result) {
  if (result == nullptr) return kEPointer;
  HRESULT status = RoundTrip(request, DeadlineAfter(timeout_ms_), &answer_, result);
  if (status == kSOk) *result = answer_.result;
  return status;
}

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
  if (next == nullptr) return kEPointer;
  if (stream_on_) return NextStreamedTotal(after_plu, next);
  return Read(protocol::Op::kReadNextPluTotal, after_plu, Kind::kTotals, next,
              [this](const protocol::Answer& answer) { LoadTotals(answer.totals); });
}

}  // namespace velk
