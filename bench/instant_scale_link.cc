#include "bench/instant_scale_link.h"

#include <benchmark/benchmark.h>

#include "bench/workloads.h"
#include "scalelink/result_codes.h"

namespace velk::bench {
namespace {

std::string Encoded(const protocol::Answer& answer) {
  std::string frame;
  protocol::EncodeAnswer(answer, &frame);
  return frame;
}

}  // namespace

InstantScaleLink::InstantScaleLink(const PluRecord& plu, int32_t totals, bool write_codec)
    : write_codec_(write_codec) {
  // Operation codes index the array directly, so slot 0 gets no frame.
  for (size_t op = 1; op < ok_answers_.size(); ++op) {
    protocol::Answer ok;
    ok.op = static_cast<protocol::Op>(op);
    ok_answers_[op] = Encoded(ok);
  }
  protocol::Answer answer;
  answer.op = protocol::Op::kReadPlu;
  answer.delivered = true;
  answer.plu = plu;
  plu_answer_ = Encoded(answer);
  // The bound is inclusive, which gives totals + 1 answers: with totals = 3, entries 0 to 2
  // deliver PLUs 1 to 3 and entry 3 reports the end. With totals = 0 the end answer is still
  // stored, so the list is never empty.
  for (int32_t after = 0; after <= totals; ++after) {
    protocol::Answer next;
    next.op = protocol::Op::kReadNextPluTotal;
    if (after == totals) {
      next.result = kResultNoMoreTotals;
    } else {
      int32_t number = after + 1;
      next.result = number;
      next.delivered = true;
      TotalsRecord& record = next.totals;
      record = SampleTotals(number);
      // Has to follow the assignment of the sample, which replaces the whole record, status
      // included.
      for (auto& row : record.status) row.fill(1);
      // The last status cell is 0 only in the final total: with totals = 3, PLUs 1 and 2 carry 1
      // there and PLU 3 carries 0.
      record.status[kTotalsRows - 1][kTotalsRows - 1] = number < totals ? 1 : 0;
    }
    totals_answers_.push_back(Encoded(next));
  }
}

protocol::Request& InstantScaleLink::NewRequest(protocol::Op op, int32_t number) {
  request_.op = op;
  // Only op and number are replaced; a PLU assigned by an earlier WritePLU stays in request_.
  request_.number = number;
  return request_;
}

void InstantScaleLink::Exchange(const protocol::Request& request, const std::string& answer_frame) {
  protocol::EncodeRequest(request, &sent_);
  benchmark::DoNotOptimize(sent_.data());
  protocol::DecodeAnswer(std::string_view(answer_frame).substr(protocol::kFrameHeaderBytes),
                         &answer_);
}

HRESULT InstantScaleLink::Result(protocol::Op op, int32_t number, int32_t* result) {
  Exchange(NewRequest(op, number), ok_answers_[static_cast<size_t>(op)]);
  *result = answer_.result;
  return kSOk;
}

HRESULT InstantScaleLink::RunCommand(int32_t code, int32_t* result) {
  return Result(protocol::Op::kRunCommand, code, result);
}

HRESULT InstantScaleLink::ReadPLU(int32_t number, TOLEBOOL, int32_t* result) {
  Exchange(NewRequest(protocol::Op::kReadPlu, number), plu_answer_);
  LoadPlu(answer_.plu);
  *result = answer_.result;
  return kSOk;
}

HRESULT InstantScaleLink::WritePLU(int32_t number, int32_t* result) {
  if (!write_codec_) {
    *result = 0;
    return kSOk;
  }
  protocol::Request& request = NewRequest(protocol::Op::kWritePlu, number);
  request.plu = plu();
  Exchange(request, ok_answers_[static_cast<size_t>(protocol::Op::kWritePlu)]);
  *result = answer_.result;
  return kSOk;
}

HRESULT InstantScaleLink::ReadText(int32_t number, TOLEBOOL, int32_t* result) {
  return Result(protocol::Op::kReadText, number, result);
}

HRESULT InstantScaleLink::WriteText(int32_t number, int32_t* result) {
  return Result(protocol::Op::kWriteText, number, result);
}

HRESULT InstantScaleLink::ReadShopName(int32_t number, TOLEBOOL, int32_t* result) {
  return Result(protocol::Op::kReadShopName, number, result);
}

HRESULT InstantScaleLink::WriteShopName(int32_t number, int32_t* result) {
  return Result(protocol::Op::kWriteShopName, number, result);
}

HRESULT InstantScaleLink::ReadLabelFormat(int32_t label, LabelLayout*, TOLEBOOL, int32_t* result) {
  return Result(protocol::Op::kReadLabelFormat, label, result);
}

HRESULT InstantScaleLink::WriteLabelFormat(int32_t label, const LabelLayout&, int32_t* result) {
  return Result(protocol::Op::kWriteLabelFormat, label, result);
}

HRESULT InstantScaleLink::ReadNextPLUTotal(int32_t after_plu, TOLEBOOL, int32_t* next) {
  // The sign is tested before the cast, because a negative number would turn into a huge index.
  // Anything out of range gets the last entry, the end answer: with 3 totals, 2 yields the total
  // of PLU 3, while 3, 7 and -1 yield the end.
  size_t index = after_plu >= 0 && static_cast<size_t>(after_plu) < totals_answers_.size()
                     ? static_cast<size_t>(after_plu)
                     : totals_answers_.size() - 1;
  Exchange(NewRequest(protocol::Op::kReadNextPluTotal, after_plu), totals_answers_[index]);
  if (answer_.delivered) {
    LoadTotals(answer_.totals);
  } else {
    Undelivered(Kind::kTotals);
  }
  *next = answer_.result;
  return kSOk;
}

}  // namespace velk::bench
