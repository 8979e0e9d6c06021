// Whole sections over a link whose scale answers at once (InstantScaleLink): the loader's own
// work per record, with the link's encoding and decoding but without the round trip. PLUData
// over 100,000 lines, Ingredient over 10,000 lines of 600 characters, PluReport over 10,000
// totals.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/instant_scale_link.h"
#include "bench/workloads.h"
#include "loader/ingredient/ingredient_section.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/plu_report/plu_report_section.h"
#include "testing/loader/section_harness.h"

namespace velk::bench {
namespace {

void RunSection(benchmark::State& state, Job job, int64_t records,
                const std::function<void(SectionContext&)>& section, bool write_codec = true) {
  TempDir dir;
  int64_t bytes = 0;
  if (job == Job::kPluData) bytes = WritePluFile(dir.File("plufile.txt"), records);
  if (job == Job::kIngredient) bytes = WriteIngredientFile(dir.File("Ingred.txt"), records, 600);
  WriteConfig(dir.File("VelkCons.ini"), job);
  InstantScaleLink link(SamplePlu(), job == Job::kPluReport ? static_cast<int32_t>(records) : 0,
                        write_codec);
  for (auto _ : state) {
    SectionHarness harness(link, dir);
    section(harness.context);
    if (harness.flags.error_flag != 0) state.SkipWithError(harness.err.str().c_str());
  }
  state.SetItemsProcessed(state.iterations() * records);
  if (bytes > 0) state.SetBytesProcessed(state.iterations() * bytes);
}

// codec:0 stops at the link's setters; codec:1 adds the link's encoding and decoding.
void BM_PluDataSection(benchmark::State& state) {
  RunSection(state, Job::kPluData, 100000, PluDataSection, state.range(0) != 0);
}
BENCHMARK(BM_PluDataSection)->ArgName("codec")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IngredientSection(benchmark::State& state) {
  RunSection(state, Job::kIngredient, 10000, IngredientSection);
}
BENCHMARK(BM_IngredientSection)->Unit(benchmark::kMillisecond);

void BM_PluReportSection(benchmark::State& state) {
  RunSection(state, Job::kPluReport, 10000, PluReportSection);
}
BENCHMARK(BM_PluReportSection)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk::bench
