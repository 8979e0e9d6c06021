// Windows-1251 to UTF-16 (every text the loader hands to the link) and UTF-16 to UTF-8 (every
// text the link puts on the wire), on a PLU name and on an ingredient text.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/workloads.h"
#include "platform/code_page.h"

namespace velk::bench {
namespace {

std::string SampleText(int64_t chars) { return IngredientText(1, static_cast<size_t>(chars)); }

void BM_Cp1251ToUtf16(benchmark::State& state) {
  const std::string text = SampleText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Cp1251ToUtf16(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Cp1251ToUtf16)->Arg(30)->Arg(600);

void BM_Utf16ToUtf8(benchmark::State& state) {
  const std::u16string text = Cp1251ToUtf16(SampleText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Utf16ToUtf8(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(30)->Arg(600);

}  // namespace
}  // namespace velk::bench
