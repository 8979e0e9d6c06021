// TVelkSM's totals read ahead, protocol version 3: each ReadPLUTotals asks for the next PLUs
// while the ones before are handed out.
#include <algorithm>

#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"

namespace velk {
namespace {

// The first ReadPLUTotals of a download asks for this many PLUs, and each next one for twice
// as many, up to the window: a short download ends early, a long one takes few round trips.
constexpr int32_t kFirstTotalsCount = 16;

// The download ends at this PLU's answer: the scale has no more, or its last value says so.
bool EndsTheDownload(const protocol::TotalsAnswer& one) {
  return one.next == kResultNoMoreTotals ||
         (one.delivered && one.totals.status[kTotalsRows - 1][kTotalsRows - 1] == 0);
}

}  // namespace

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

Status TVelkSM::AskForTotals(int32_t after_plu) {
  totals_ahead_ = TotalsAhead();
  totals_ahead_.after = after_plu;
  totals_ahead_.count = streamed_count_;
  streamed_count_ = std::min(2 * streamed_count_, TotalsCountBound());
  protocol::Request& request = NewRequest(protocol::Op::kReadPluTotals, after_plu);
  request.count = static_cast<uint16_t>(totals_ahead_.count);
  const Deadline deadline = TimeoutDeadline();
  totals_ahead_.sent = Send(request);
  if (totals_ahead_.sent.ok()) totals_ahead_.sent = Flush(deadline);
  totals_ahead_.sequence = request.sequence;
  totals_ahead_.asked = true;
  return totals_ahead_.sent;
}

void TVelkSM::DropTotalsAhead() {
  LeaveStream();
  if (!totals_ahead_.asked) return;
  const TotalsAhead ahead = totals_ahead_;
  totals_ahead_ = TotalsAhead();
  // What came for a call that is no longer made is dropped; a link that fails meanwhile fails.
  if (ahead.sent.ok()) {
    Receive(protocol::Op::kReadPluTotals, ahead.sequence, TimeoutDeadline(), &answer_);
  }
}

HRESULT TVelkSM::NextStreamedTotal(int32_t after_plu, int32_t* next) {
  // A scale of version 4 streams them: tvelksm_totals_stream.cc.
  if ((streamed_.empty() || streamed_after_ != after_plu) && peer_version_ >= 4) {
    streamed_.clear();
    if (const Status status = ReceiveStreamPart(after_plu); !status.ok()) {
      Undelivered(Kind::kTotals);
      return LinkOutcome(status, next);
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
    Status status = asked.sent;
    if (status.ok()) {
      status = Receive(protocol::Op::kReadPluTotals, asked.sequence, TimeoutDeadline(), &answer_);
    }
    if (status.ok() && (answer_.totals_list.empty() ||
                        answer_.totals_list.size() > static_cast<size_t>(asked.count))) {
      status = LinkFailed(Status::Invalid("ReadPLUTotals answered " +
                                          std::to_string(answer_.totals_list.size()) +
                                          " PLUs for 1 to " + std::to_string(asked.count)));
    }
    for (size_t i = 0; status.ok() && i < answer_.totals_list.size(); ++i) {
      if (answer_.totals_list[i].next <= kResultLinkFailure) {
        status = LinkFailed(Status::Invalid(ResultOfTheLink(answer_.totals_list[i].next)));
      }
    }
    if (status.ok()) {
      // Parts after the end would be dropped unread, and command 38 would then clear them.
      const auto& parts = answer_.totals_list;
      const auto end = std::find_if(parts.begin(), parts.end(), EndsTheDownload);
      if (end != parts.end() && end + 1 != parts.end()) {
        status = LinkFailed(Status::Invalid("ReadPLUTotals answered " +
                                            std::to_string(parts.end() - end - 1) +
                                            " PLUs after the end of the totals"));
      }
    }
    if (!status.ok()) {
      Undelivered(Kind::kTotals);
      return LinkOutcome(status, next);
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

}  // namespace velk
