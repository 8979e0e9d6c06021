#include "scalelink/tvelksm.h"

#include <optional>

#include "platform/code_page.h"
#include "scalelink/frame_io.h"
#include "scalelink/result_codes.h"

namespace velk {

HRESULT TVelkSM::set_IPAddress(const std::u16string& address) {
  address_ = Utf16ToUtf8(address);
  return kSOk;
}

HRESULT TVelkSM::set_Connected(TOLEBOOL connected) {
  socket_.Close();
  in_flight_.clear();
  in_flight_failure_ = kSOk;
  if (connected == kOleFalse) return kSOk;
  const HRESULT status = Connect();
  if (status < 0 && diagnostics_ != nullptr) diagnostics_->FailureReason(last_error_);
  return status;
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
  // The window of writes already in flight stays as it was until they are collected.
  if (!kWindowRange.Contains(window) || !in_flight_.empty()) return kEInvalidArg;
  window_ = window;
  return kSOk;
}

HRESULT TVelkSM::set_Diagnostics(ITVelkSMDiagnostics* sink) {
  diagnostics_ = sink;
  return kSOk;
}

void TVelkSM::Diagnose(const std::string& line) {
  if (diagnostics_ != nullptr) diagnostics_->Diagnostic(line);
}

HRESULT TVelkSM::Connect() {
  std::string error;
  // The connect and the handshake share one bound.
  Deadline deadline = DeadlineAfter(timeout_ms_);
  const std::string where = address_ + ":" + std::to_string(port_) + ": ";
  IoStatus status = socket_.Connect(address_, static_cast<uint16_t>(port_), deadline, &error);
  if (status != IoStatus::kOk) {
    last_error_ = where + error;
    return status == IoStatus::kTimeout ? kVelkETimeout : kVelkEUnreachable;
  }
  // Without it the link still works, waiting for each answer before receiving it.
  socket_.SetReceiveTimeout(timeout_ms_, &error);
  reader_.Clear();
  last_sequence_ = 0;
  protocol::Request hello;
  protocol::Answer answer;
  int32_t result = 0;
  HRESULT handshake = RoundTrip(hello, deadline, &answer, &result);
  if (handshake != kSOk) {
    last_error_ = where + last_error_;
    return handshake;
  }
  if (answer.version != protocol::kVersion) {
    // Said to the person running the program: otherwise an old scale would look like a dead
    // one.
    error = "the scale speaks protocol version " + std::to_string(answer.version) +
            "; this link speaks version " + std::to_string(protocol::kVersion);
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
  return kSOk;
}

HRESULT TVelkSM::LinkFailed(HRESULT status, int32_t link_result, int32_t* result,
                            const std::string& why) {
  socket_.Close();
  last_error_ = why;
  *result = link_result;
  // The writes still in flight went out on the connection now gone: each fails the same way.
  if (!in_flight_.empty()) {
    in_flight_failure_ = status;
    in_flight_result_ = link_result;
  }
  return status;
}

HRESULT TVelkSM::RoundTrip(protocol::Request& request, Deadline deadline, protocol::Answer* answer,
                           int32_t* result) {
  if (!in_flight_.empty()) {
    last_error_ = "writes in flight";
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  HRESULT status = Send(request, deadline, result);
  if (status != kSOk) return status;
  return Receive(request.op, request.sequence, deadline, answer, result);
}

HRESULT TVelkSM::Send(protocol::Request& request, Deadline deadline, int32_t* result) {
  if (!socket_.is_open()) {
    last_error_ = "not connected";
    *result = kResultNotConnected;
    return kVelkENotConnected;
  }
  std::string error;
  const bool numbered = request.op != protocol::Op::kHello;
  if (numbered) request.sequence = last_sequence_ + 1;
  if (!protocol::EncodeRequest(request, &frame_, &error)) {
    last_error_ = error;
    *result = kResultFieldTooLong;
    return kEInvalidArg;
  }
  if (numbered) last_sequence_ = request.sequence;
  return FrameFailed(protocol::WriteFrame(socket_, frame_, deadline, &error), error, result);
}

HRESULT TVelkSM::Receive(protocol::Op op, uint32_t sequence, Deadline deadline,
                         protocol::Answer* answer, int32_t* result) {
  std::string error;
  std::string_view body;
  HRESULT status = FrameFailed(reader_.Next(socket_, deadline, &body, &error), error, result);
  if (status != kSOk) return status;
  if (!protocol::DecodeAnswer(body, answer, &error)) {
    return LinkFailed(kVelkEProtocol, kResultProtocolError, result, "malformed answer: " + error);
  }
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
  return OfferPipeline(iid, window_ >= 2 ? this : nullptr, object);
}

HRESULT TVelkSM::SendWritePLU(int32_t number, int32_t* result) {
  if (result == nullptr) return kEPointer;
  if (in_flight_.size() >= static_cast<size_t>(window_)) {
    *result = kResultProtocolError;
    return kEUnexpected;
  }
  protocol::Request& request = NewRequest(protocol::Op::kWritePlu, number);
  request.plu = plu();
  HRESULT status = Send(request, DeadlineAfter(timeout_ms_), result);
  if (status == kSOk) in_flight_.push_back({number, request.sequence});
  return status;
}

HRESULT TVelkSM::CollectWrite(int32_t* number, int32_t* result) {
  if (number == nullptr || result == nullptr) return kEPointer;
  if (in_flight_.empty()) return kEUnexpected;
  const InFlight write = in_flight_.front();
  in_flight_.pop_front();
  *number = write.number;
  if (in_flight_failure_ != kSOk) {
    const HRESULT status = in_flight_failure_;
    *result = in_flight_result_;
    if (in_flight_.empty()) in_flight_failure_ = kSOk;
    return status;
  }
  HRESULT status = Receive(protocol::Op::kWritePlu, write.sequence, DeadlineAfter(timeout_ms_),
                           &answer_, result);
  if (status == kSOk) *result = answer_.result;
  return status;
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
  return Read(protocol::Op::kReadNextPluTotal, after_plu, Kind::kTotals, next,
              [this](const protocol::Answer& answer) { LoadTotals(answer.totals); });
}

}  // namespace velk
