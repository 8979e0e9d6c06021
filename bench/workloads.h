// The files and scale memories the end-to-end benchmark runs on: store-like PLU and ingredient
// files in Windows-1251 with CR LF, the configuration of one section, and seeds for the scale.
#ifndef VELKCONS_BENCH_WORKLOADS_H_
#define VELKCONS_BENCH_WORKLOADS_H_

#include <cstdint>
#include <string>

#include "bench/frame_capture.h"
#include "scalelink/records.h"

namespace velk::bench {

// One PLU line: "number;name;price;weighed;used-by;" with a Cyrillic name of about 30
// characters; every third PLU is weighed, every tenth has no used-by date (-1).
std::string PluLine(int64_t number);
// A PLU file of PLUs 1 to `lines`; the bytes written.
int64_t WritePluFile(const std::string& path, int64_t lines);

// An ingredient text of exactly `chars` characters: Cyrillic words, commas and blanks.
std::string IngredientText(int64_t number, size_t chars);
// An ingredient file for PLUs 1 to `lines`, each with size code 0 (the whole text is kept).
int64_t WriteIngredientFile(const std::string& path, int64_t lines, size_t chars);

// A PLU record as a scale holds it after PLUData: a Cyrillic name, price, used-by date, label
// format and barcode.
PluRecord SamplePlu();

// The frames that load PLUs 1 to `count` into a scale, as PLUData would send them.
Capture PluSeed(int64_t count);
// The totals of PLU `plu` as a scale keeps them (the statuses all 0).
TotalsRecord SampleTotals(int32_t plu);
// The simulator's JSON memory with the totals of PLUs 1 to `count`.
std::string TotalsJson(int64_t count);

enum class Job { kNone, kPluData, kIngredient, kPluReport };
// A VelkCons.ini that switches on `job` alone (kNone: every section off).
void WriteConfig(const std::string& path, Job job);

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_WORKLOADS_H_
