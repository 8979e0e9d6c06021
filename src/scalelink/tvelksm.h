// TVelkSM: the scale link over TCP. It keeps the current records itself (LocalRecordLink) and
// reaches the scale only for the operations below (protocol.h). A call at a time sends one
// request and waits for its answer; through the pipeline (velksm_pipeline.h) requests go out
// ahead, together in one send call, and their answers are collected in order; the totals
// stream of version 4 has one request whose answer comes in parts within a credit
// (tvelksm_totals_stream.cc).
//
// set_Connected(true) connects to the address of set_IPAddress on the port of its settings
// (velksm_settings.h; defaults in link_defaults.h) and returns 0 once the handshake succeeded.
// The connect with its handshake, and every other operation, take at most the timeout of its
// settings. The window setting fixes the pipeline's window, or lets it size itself (0). A link
// failure (result_codes.h) gives a negative status and a result of -100 or below, and closes the
// connection, so that later operations fail at once until the next set_Connected(true); an
// answer whose result lies in that range is one (the scale cannot know that the link failed).
// Two refusals leave the connection as it was, as they send nothing: a text too long for the
// wire (kEInvalidArg, kResultFieldTooLong) and a call the pipeline's state does not allow
// (kEUnexpected, kResultProtocolError). Every failing call first tells its reason to the
// diagnostics sink (FailureReason), the one channel through which the program learns why.
#ifndef VELKCONS_SCALELINK_TVELKSM_H_
#define VELKCONS_SCALELINK_TVELKSM_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/link_figures.h"
#include "scalelink/link_outcome.h"
#include "scalelink/link_settings.h"
#include "scalelink/local_record_link.h"
#include "scalelink/protocol.h"
#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_settings.h"
#include "scalelink/window_sizer.h"

namespace velk {

class TVelkSM : public LocalRecordLink,
                public ITVelkSMPipeline3,
                public ITVelkSMTotalsStream,
                public ITVelkSMSettings,
                public ITVelkSMLinkFigures {
 public:
  // Create with new; the link deletes itself on its last Release. Its connections are sockets
  // of `env`, and its clock is the env's: every deadline and every round trip it times.
  explicit TVelkSM(Env& env = Env::Default())
      : env_(env), socket_owned_(env.NewSocket()), socket_(*socket_owned_), reader_(env) {}

  HRESULT set_IPAddress(const std::u16string& address) override;
  HRESULT set_Connected(TOLEBOOL connected) override;
  HRESULT RunCommand(int32_t code, int32_t* result) override;
  HRESULT ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WritePLU(int32_t number, int32_t* result) override;
  HRESULT ReadText(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteText(int32_t number, int32_t* result) override;
  HRESULT ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteShopName(int32_t number, int32_t* result) override;
  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override;
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override;
  HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) override;

  // The settings (velksm_settings.h), its figures (link_figures.h), the pipeline
  // (velksm_pipeline.h) unless the window is 1, and with it the totals stream when the scale
  // speaks version 3 (in parts from version 4), the chained writes when it speaks version 4.
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  HRESULT set_Port(int32_t port) override;
  HRESULT set_TimeoutMs(int32_t milliseconds) override;
  HRESULT set_Window(int32_t window) override;
  HRESULT set_Diagnostics(ITVelkSMDiagnostics* sink) override;
  int32_t Window() override { return window_.window(); }
  HRESULT SendWritePLU(int32_t number, int32_t* result) override;
  HRESULT CollectWrite(int32_t* number, int32_t* result) override;
  HRESULT SendReadPLU(int32_t number, int32_t* result) override;
  HRESULT SendReadText(int32_t number, int32_t* result) override;
  HRESULT SendReadShopName(int32_t number, int32_t* result) override;
  HRESULT SendWriteText(int32_t number, int32_t* result) override;
  HRESULT SendWriteShopName(int32_t number, int32_t* result) override;
  HRESULT CollectRead(int32_t* number, int32_t* result) override;
  HRESULT SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) override;
  HRESULT StreamTotals(TOLEBOOL on) override;
  HRESULT GetLinkFigures(LinkFigures* figures) override;

 private:
  // The private steps below give a failure as a Status of the kinds link_outcome.h lists, its
  // reason already told to the diagnostics sink; the interface's methods turn it into their
  // status and result with LinkOutcome.
  //
  // Numbers `request` (unless it is the handshake), sends it and waits for its answer, both
  // before `deadline`. An answer must echo the request's operation and number. A link failure
  // closes the connection.
  Status RoundTrip(protocol::Request& request, Deadline deadline, protocol::Answer* answer);
  // The two halves of a round trip. Send numbers and encodes the request and adds it to what
  // waits to go out; Receive sends that first.
  Status Send(protocol::Request& request);
  // Sends what waits to go out, in one send call.
  Status Flush(Deadline deadline);
  Status Receive(protocol::Op op, uint32_t sequence, Deadline deadline, protocol::Answer* answer);
  // Ok when `status` is; otherwise the link failure of a frame that could not be sent or
  // received.
  Status FrameFailed(const Status& status);
  // Closes the connection after a link failure and tells its reason; gives `failure`.
  Status LinkFailed(const Status& failure);
  Status Connect();
  // The handshake at `version` on a fresh connection; *answer gets the scale's Hello.
  Status Greet(uint16_t version, Deadline deadline, protocol::Answer* answer);
  // A read: loads what the scale delivered with `load`, or marks the current record of `kind`
  // (if any) undelivered.
  template <typename Load>
  HRESULT Read(protocol::Op op, int32_t number, std::optional<Kind> kind, int32_t* result,
               Load load);
  HRESULT Write(protocol::Request& request, int32_t* result);

  // A request sent without waiting, and what came back for it.
  // Results at or below kResultLinkFailure say that the link failed, which the scale cannot
  // know: an answer with one is a protocol error, and this says why.
  static std::string ResultOfTheLink(int32_t result);
  struct InFlight {
    protocol::Op op;
    int32_t number;
    uint32_t sequence;
    uint32_t chain;  // a chained write's chain; 0 for any other operation
    Deadline sent_at;
    Status failure;  // a link failure that it met
    int32_t result = 0;
    bool delivered = false;
    // The answer of a read that delivered a record, its body as it came.
    std::string answer;
  };
  // The operations sent and not collected, oldest first, reads and writes apart; the first
  // `answered` of each have their answers.
  struct Queue {
    std::deque<InFlight> entries;
    size_t answered = 0;
    bool waiting() const { return answered < entries.size(); }
  };
  HRESULT SendAhead(protocol::Request& request, Queue& queue, int32_t* result);
  // Receives the answer of the oldest operation in flight that has none.
  void ReceiveNext(Deadline deadline);
  // Receives the answers that have arrived, without waiting.
  void ReceiveArrived();
  // The oldest entry of `queue` once its answer is there; removed from the queue.
  InFlight Collect(Queue& queue);
  // Every operation in flight without its answer gets the link failure.
  void FailInFlight(const Status& failure);
  size_t in_flight() const { return reads_.entries.size() + writes_.entries.size(); }

  // ReadNextPLUTotal from the totals of a ReadPLUTotals answer.
  HRESULT NextStreamedTotal(int32_t after_plu, int32_t* next);
  // The most PLUs one ReadPLUTotals asks for: the window when a number fixes it.
  int32_t TotalsCountBound() const;
  // Sends ReadPLUTotals for the PLUs after `after_plu` without waiting (totals_ahead_).
  Status AskForTotals(int32_t after_plu);
  // Takes in and drops the answer of a ReadPLUTotals sent ahead, and leaves an open totals
  // stream, before anything else is sent.
  void DropTotalsAhead();

  // The totals stream of version 4 (tvelksm_totals_stream.cc): one StreamPLUTotals, then its
  // parts one after another while the link tops up their credit. Receives the next part into
  // streamed_, asking afresh from `after_plu` unless the open stream goes on from there.
  Status ReceiveStreamPart(int32_t after_plu);
  // Opens a stream of the totals after `after_plu`.
  Status OpenStream(int32_t after_plu);
  // The PLUs a stream may have granted and not yet received: the window when a number fixes
  // it, otherwise what the bytes in flight allow.
  uint32_t StreamCredit() const;
  // Gives up the open stream: its parts still on their way are skipped (Receive).
  void LeaveStream();
  // The request of the next operation, its op and number set; other fields may hold those of
  // earlier requests, which the encoding of `op` does not look at.
  protocol::Request& NewRequest(protocol::Op op, int32_t number);

  // The deadline of an operation that starts now.
  Deadline TimeoutDeadline() const { return env_.Now() + std::chrono::milliseconds(timeout_ms_); }
  // Says `line` to the diagnostics sink, if there is one.
  void Diagnose(const std::string& line);
  // Tells `why` to the diagnostics sink as the failure reason of the call under way.
  void Fail(const std::string& why);

  Env& env_;
  std::string address_;
  std::unique_ptr<StreamSocket> socket_owned_;
  StreamSocket& socket_;
  int32_t port_ = kDefaultPort;
  int32_t timeout_ms_ = kDefaultTimeoutMs;
  int32_t window_setting_ = kDefaultWindow;
  ITVelkSMDiagnostics* diagnostics_ = nullptr;
  // The sequence number of the connection's last request sent; 0 right after the handshake.
  uint32_t last_sequence_ = 0;
  // The window setting; the sizer starts from it at each set_Connected(true).
  WindowSizer window_;
  // The version the scale spoke at the last handshake, and the one to greet it with: an older
  // scale refuses ours, and is greeted in its own from then on.
  uint16_t peer_version_ = 0;
  uint16_t hello_version_ = protocol::kVersion;
  Queue reads_;
  Queue writes_;
  // The chain that chained writes join on this connection (0: none begun yet), and the last
  // chain whose write the scale refused: its writes after that one are not applied.
  uint32_t chain_ = 0;
  uint32_t broken_chain_ = 0;
  // The totals stream: on, the totals received and not yet handed out, and the after_plu that
  // the first of them answers.
  bool stream_on_ = false;
  std::deque<protocol::TotalsAnswer> streamed_;
  int32_t streamed_after_ = 0;
  int32_t streamed_count_ = 0;  // the most PLUs the next ReadPLUTotals asks for
  // The ReadPLUTotals sent for the PLUs after the last one received, while those are handed
  // out: the download's next call collects it, any other request drops it first.
  struct TotalsAhead {
    bool asked = false;
    int32_t after = 0;
    int32_t count = 0;
    uint32_t sequence = 0;
    Status sent;  // a failure to send is the answer of the call that collects it
  };
  TotalsAhead totals_ahead_;
  struct TotalsStream {
    bool open = false;  // parts may still come
    uint32_t sequence = 0;
    int32_t after = 0;         // the PLU that the next part starts after
    uint32_t outstanding = 0;  // PLUs granted and not yet received
  };
  TotalsStream stream_;
  // The sequence number of a stream left behind whose parts may still arrive; 0 for none.
  uint32_t left_stream_ = 0;
  // The reason of the link failure that closed the connection, until set_Connected.
  std::string closed_by_;
  // Kept from one operation to the next, so that a round trip reuses their memory: these
  // records and buffers are large, and the link makes one round trip per record.
  protocol::Request request_;
  protocol::Answer answer_;
  std::string frame_;
  protocol::FrameReader reader_;
  // The frames encoded and not yet sent, and when the first of them was added.
  std::string outgoing_;
  Env::SteadyTime outgoing_since_;
  // The sequence number of the last request that went out; those after it wait in outgoing_.
  uint32_t flushed_sequence_ = 0;
  // The bytes of the last answer received, its header included, and its body (valid until the
  // next receive).
  size_t answer_bytes_ = 0;
  std::string_view answer_body_;
  // The most operations in flight at once since the connect.
  size_t peak_in_flight_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_TVELKSM_H_
