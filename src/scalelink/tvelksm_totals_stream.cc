// TVelkSM's totals stream, protocol version 4: the scale sends the totals one part after
// another after one StreamPLUTotals, within a credit of PLUs that the link grants and tops up as
// each part arrives, so that the download waits for no round trip while it has credit.
#include <algorithm>

#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"

namespace velk {
namespace {

// The bytes one PLU's totals take on the wire, about, for the credit that the bytes in flight
// allow.
constexpr size_t kStreamBytesPerPlu = 300;

}  // namespace

uint32_t TVelkSM::StreamCredit() const {
  if (window_.fixed() > 0) return static_cast<uint32_t>(window_.fixed());
  const size_t credit = window_.byte_bound() / kStreamBytesPerPlu;
  return static_cast<uint32_t>(
      std::clamp<size_t>(credit, protocol::kMaxTotalsPerAnswer, protocol::kMaxStreamCredit));
}

void TVelkSM::LeaveStream() {
  if (!stream_.open) return;
  left_stream_ = stream_.sequence;
  stream_ = TotalsStream();
}

Status TVelkSM::OpenStream(int32_t after_plu) {
  DropTotalsAhead();
  protocol::Request& request = NewRequest(protocol::Op::kStreamPluTotals, after_plu);
  request.credit = StreamCredit();
  Status status = Send(request);
  if (status.ok()) status = Flush(TimeoutDeadline());
  if (!status.ok()) return status;
  stream_ = {true, request.sequence, after_plu, request.credit};
  return Status();
}

Status TVelkSM::ReceiveStreamPart(int32_t after_plu) {
  // A call for another PLU than the one the stream goes on from (the same one again after a
  // read error) asks afresh.
  if (!stream_.open || stream_.after != after_plu) {
    if (Status opened = OpenStream(after_plu); !opened.ok()) return opened;
  }
  if (Status received =
          Receive(protocol::Op::kStreamPluTotals, stream_.sequence, TimeoutDeadline(), &answer_);
      !received.ok()) {
    return received;
  }
  std::vector<protocol::TotalsAnswer>& part = answer_.totals_list;
  if (part.empty() || part.size() > stream_.outstanding) {
    return LinkFailed(Status::Invalid("StreamPLUTotals sent a part of " +
                                      std::to_string(part.size()) + " PLUs with a credit of " +
                                      std::to_string(stream_.outstanding)));
  }
  // A result that only the link gives is no answer of the scale's.
  for (const protocol::TotalsAnswer& one : part) {
    if (one.next <= kResultLinkFailure)
      return LinkFailed(Status::Invalid(ResultOfTheLink(one.next)));
  }
  for (size_t i = 0; i + 1 < part.size(); ++i) {
    if (!protocol::TotalsGoOn(part[i])) {
      return LinkFailed(
          Status::Invalid("StreamPLUTotals sent PLUs after the end of the download (after PLU " +
                          std::to_string(part[i].next) + ")"));
    }
  }
  stream_.outstanding -= static_cast<uint32_t>(part.size());
  if (protocol::TotalsGoOn(part.back())) {
    stream_.after = part.back().next;
    // The credit these took is granted again at once: the scale keeps sending while they are
    // handed out. A failure to send shows at the next part.
    protocol::Request& credit = NewRequest(protocol::Op::kStreamCredit, 0);
    credit.credit = static_cast<uint32_t>(part.size());
    if (Send(credit).ok()) {
      stream_.outstanding += credit.credit;
      Flush(TimeoutDeadline());
    }
  } else {
    stream_ = TotalsStream();
  }
  for (protocol::TotalsAnswer& one : part) streamed_.push_back(std::move(one));
  return Status();
}

}  // namespace velk
