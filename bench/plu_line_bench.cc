// The PLU file's per-line work before anything reaches the link: reading the lines, splitting
// them into fields and converting the fields, in MB/s of file.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench/workloads.h"
#include "loader/frame/data_file_reader.h"
#include "loader/frame/field_splitter.h"
#include "loader/frame/text_rules.h"
#include "platform/code_page.h"
#include "platform/memory_read_stream.h"

namespace velk::bench {
namespace {

constexpr int64_t kLines = 100000;

// Concatenates the lines numbered 1 to `lines`; a count of 0 gives an empty text.
std::string PluText(int64_t lines) {
  std::string text;
  for (int64_t number = 1; number <= lines; ++number) text += PluLine(number);
  return text;
}

// The text is built once, outside the timed loop, while each iteration makes a new stream and
// reader so that it reads from the beginning again.
void BM_PluLineSplitAndConvert(benchmark::State& state) {
  const std::string text = PluText(kLines);
  for (auto _ : state) {
    MemoryReadStream source(text);
    DataFileReader reader(source, kPluFilePiece);
    int64_t sum = 0;
    while (reader.Next()) {
      std::array<std::string_view, 5> fields;
      SplitFields(reader.line(), ';', fields);
      // A field that yields no number counts as 0. The sum exists to give the conversions a use,
      // so that they are not optimized away.
      sum += TextToInt(fields[0]).value_or(0) + TextToInt(fields[3]).value_or(0) +
             TextToInt(fields[4]).value_or(0);
      benchmark::DoNotOptimize(Cp1251ToUtf16(fields[1]));
      benchmark::DoNotOptimize(Cp1251ToUtf16(fields[2]));
      // Field 4 is converted twice, to a number above and to UTF-16 here.
      benchmark::DoNotOptimize(Cp1251ToUtf16(fields[4]));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  // An item is one line, so each iteration counts 100,000 of them.
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PluLineSplitAndConvert)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk::bench
