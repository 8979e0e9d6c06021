// The codec on the loader's side of a round trip: encoding the WritePLU request, decoding the
// ReadPLU answer that delivers a record (a plain PLU, and one with ten ingredient lines), and
// decoding the answer that delivers a PLU's totals.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/workloads.h"
#include "platform/code_page.h"
#include "scalelink/protocol.h"

namespace velk::bench {
namespace {

PluRecord SampleRecord(bool with_ingredient) {
  PluRecord plu = SamplePlu();
  if (with_ingredient) {
    std::string text = IngredientText(1, 600);
    for (size_t i = 0; i < 10; ++i) {
      plu.ingredient[i] = Cp1251ToUtf16(std::string_view(text).substr(i * 60, 60));
      plu.ingredient_font[i] = 1;
    }
  }
  return plu;
}

void BM_EncodeWritePlu(benchmark::State& state) {
  protocol::Request request;
  request.op = protocol::Op::kWritePlu;
  request.number = 4711;
  request.plu = SampleRecord(state.range(0) != 0);
  std::string frame;
  for (auto _ : state) {
    frame.clear();
    protocol::EncodeRequest(request, &frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_EncodeWritePlu)->ArgName("ingredient")->Arg(0)->Arg(1);

// Decodes the frame of `answer` again and again into one answer, as the link does.
void DecodeRepeatedly(benchmark::State& state, const protocol::Answer& answer) {
  std::string frame;
  protocol::EncodeAnswer(answer, &frame);
  std::string_view body = std::string_view(frame).substr(protocol::kFrameHeaderBytes);
  protocol::Answer decoded;
  for (auto _ : state) {
    bool ok = protocol::DecodeAnswer(body, &decoded).ok();
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

void BM_DecodeReadPluAnswer(benchmark::State& state) {
  protocol::Answer answer;
  answer.op = protocol::Op::kReadPlu;
  answer.delivered = true;
  answer.plu = SampleRecord(state.range(0) != 0);
  DecodeRepeatedly(state, answer);
}
BENCHMARK(BM_DecodeReadPluAnswer)->ArgName("ingredient")->Arg(0)->Arg(1);

void BM_DecodeTotalsAnswer(benchmark::State& state) {
  protocol::Answer answer;
  answer.op = protocol::Op::kReadNextPluTotal;
  answer.result = 4711;
  answer.delivered = true;
  answer.totals = SampleTotals(4711);
  for (auto& row : answer.totals.status) row.fill(1);
  DecodeRepeatedly(state, answer);
}
BENCHMARK(BM_DecodeTotalsAnswer);

}  // namespace
}  // namespace velk::bench
