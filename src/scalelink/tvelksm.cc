// TVelkSM's connection: its settings, the handshake, a frame out and an answer in, and what
// a failure of the link closes.
#include "scalelink/tvelksm.h"

#include "platform/code_page.h"
#include "scalelink/frame_io.h"
#include "scalelink/result_codes.h"

namespace velk {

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
  int32_t no_result = 0;
  return LinkOutcome(Connect(), &no_result);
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
  if (diagnostics_ != nullptr) diagnostics_->FailureReason(why);
}

Status TVelkSM::Connect() {
  // The connect and the handshake share one bound.
  Deadline deadline = TimeoutDeadline();
  const std::string where = address_ + ":" + std::to_string(port_) + ": ";
  protocol::Answer answer;
  Status handshake;
  for (;;) {
    const Status connected = socket_.Connect(address_, static_cast<uint16_t>(port_), deadline);
    if (!connected.ok()) {
      const std::string why = where + connected.Message();
      Fail(why);
      return connected.timed_out() ? Status::Timeout(why)
                                   : Status::Coded(std::errc::host_unreachable, why);
    }
    handshake = Greet(hello_version_, deadline, &answer);
    // A scale of the older version refuses ours and closes: it is greeted in its own.
    const bool older = handshake.ok() && answer.result == kResultBadVersion &&
                       answer.version >= protocol::kOldestVersion &&
                       answer.version < hello_version_;
    if (!older) break;
    hello_version_ = answer.version;
    socket_.Close();
  }
  if (!handshake.ok()) {
    Fail(where + handshake.Message());
    return handshake;
  }
  if (answer.version < protocol::kOldestVersion || answer.version > hello_version_) {
    // Said to the person running the program: otherwise an old scale would look like a dead
    // one.
    const std::string versions = "the scale speaks protocol version " +
                                 std::to_string(answer.version) + "; this link speaks versions " +
                                 std::to_string(protocol::kOldestVersion) + " to " +
                                 std::to_string(protocol::kVersion);
    Diagnose(versions);
    return LinkFailed(Status::Invalid(where + versions));
  }
  if (answer.result == kResultBusy) {
    return LinkFailed(Status::Coded(
        std::errc::device_or_resource_busy,
        where + "the scale is busy: every place it serves is taken; try again later"));
  }
  if (answer.result != kResultOk) {
    return LinkFailed(Status::Invalid(where + "the scale refused the handshake (result " +
                                      std::to_string(answer.result) + ")"));
  }
  peer_version_ = answer.version;
  return Status();
}

Status TVelkSM::Greet(uint16_t version, Deadline deadline, protocol::Answer* answer) {
  // Without it the link still works, waiting for each answer before receiving it.
  socket_.SetReceiveTimeout(timeout_ms_);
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
  const auto sent_at = env_.Now();
  const Status status = RoundTrip(hello, deadline, answer);
  if (status.ok()) window_.Greeted(env_.Now() - sent_at);
  return status;
}

Status TVelkSM::LinkFailed(const Status& failure) {
  socket_.Close();
  outgoing_.clear();
  const std::string why = failure.Message();
  Fail(why);
  closed_by_ = why;
  // What is still in flight went out on the connection now gone: each fails the same way.
  FailInFlight(failure);
  return failure;
}

void TVelkSM::FailInFlight(const Status& failure) {
  for (Queue* queue : {&reads_, &writes_}) {
    for (size_t i = queue->answered; i < queue->entries.size(); ++i) {
      InFlight& entry = queue->entries[i];
      // Behind a refusal in its chain, the scale did not apply it, whether it came or not.
      const bool held = entry.chain != 0 && entry.chain == broken_chain_;
      entry.failure = held ? Status() : failure;
      if (held) entry.result = kResultNotApplied;
    }
    queue->answered = queue->entries.size();
  }
}

Status TVelkSM::RoundTrip(protocol::Request& request, Deadline deadline, protocol::Answer* answer) {
  DropTotalsAhead();
  if (in_flight() > 0) {
    Fail("operations in flight");
    return Status::Coded(std::errc::operation_in_progress, "operations in flight");
  }
  if (Status sent = Send(request); !sent.ok()) return sent;
  return Receive(request.op, request.sequence, deadline, answer);
}

Status TVelkSM::Send(protocol::Request& request) {
  if (!socket_.is_open()) {
    const std::string why = closed_by_.empty()
                                ? "not connected"
                                : "the connection was closed by an earlier failure: " + closed_by_;
    Fail(why);
    return Status::Coded(std::errc::not_connected, why);
  }
  const bool numbered = request.op != protocol::Op::kHello;
  if (numbered) request.sequence = last_sequence_ + 1;
  if (const Status encoded = protocol::EncodeRequest(request, &frame_); !encoded.ok()) {
    Fail(encoded.Message());
    return Status::Coded(std::errc::value_too_large, encoded.Message());
  }
  if (numbered) last_sequence_ = request.sequence;
  if (outgoing_.empty()) outgoing_since_ = env_.Now();
  outgoing_ += frame_;
  return Status();
}

Status TVelkSM::Flush(Deadline deadline) {
  if (outgoing_.empty()) return Status();
  const Status status = FrameFailed(protocol::WriteFrame(socket_, outgoing_, deadline));
  outgoing_.clear();
  flushed_sequence_ = last_sequence_;
  return status;
}

Status TVelkSM::Receive(protocol::Op op, uint32_t sequence, Deadline deadline,
                        protocol::Answer* answer) {
  // What waits to go out goes before any wait for an answer: the answer may be behind it, and
  // the scale may as well be busy meanwhile. An answer that has arrived needs no send call.
  const bool unsent = sequence > flushed_sequence_ || op == protocol::Op::kHello;
  if (!unsent && !reader_.HasFrame()) reader_.Poll(socket_);
  if (unsent || !reader_.HasFrame()) {
    if (Status flushed = Flush(deadline); !flushed.ok()) return flushed;
  }
  std::string_view body;
  for (;;) {
    if (Status read = FrameFailed(reader_.Next(socket_, deadline, &body)); !read.ok()) {
      return read;
    }
    if (const Status decoded = protocol::DecodeAnswer(body, answer); !decoded.ok()) {
      return LinkFailed(Status::Invalid("malformed answer: " + decoded.Message()));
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
    return LinkFailed(Status::Invalid(std::string("answer to ") + protocol::OpName(answer->op) +
                                      " instead of " + protocol::OpName(op)));
  }
  if (answer->sequence != sequence) {
    return LinkFailed(Status::Invalid("answer to request " + std::to_string(answer->sequence) +
                                      " instead of " + std::to_string(sequence) +
                                      " (a repeated or stray answer)"));
  }
  if (op != protocol::Op::kHello && answer->result <= kResultLinkFailure) {
    return LinkFailed(Status::Invalid(ResultOfTheLink(answer->result)));
  }
  return Status();
}

Status TVelkSM::FrameFailed(const Status& status) {
  if (status.ok()) return status;
  if (status.timed_out()) {
    return LinkFailed(Status::Timeout("no answer within " + std::to_string(timeout_ms_) + " ms"));
  }
  if (status.invalid()) return LinkFailed(status);
  // A system failure of the stream is its loss too; the peer's end between frames has no words
  // of its own.
  const std::string why = status.Message();
  return LinkFailed(Status::Closed(why.empty() ? "the scale closed the connection" : why));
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

}  // namespace velk
