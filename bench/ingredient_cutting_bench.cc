// Cutting a 600-character ingredient text into the lines of one record, with the conversion of
// each line for the link, for every size code.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/workloads.h"
#include "loader/ingredient/ingredient_cutting.h"
#include "platform/code_page.h"

namespace velk::bench {
namespace {

void BM_IngredientCutting(benchmark::State& state) {
  const std::string text = IngredientText(1, 600);
  const IngredientSize size = IngredientSizeFor(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    IngredientLines lines(text, size);
    for (std::string_view line : lines.lines()) benchmark::DoNotOptimize(Cp1251ToUtf16(line));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IngredientCutting)->DenseRange(0, 5);

}  // namespace
}  // namespace velk::bench
