// Looking up a key in a configuration of 200 keys (ten sections of twenty): the first key, the
// last one and a missing one. Every lookup compares the file's bytes with the cached parse.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/profile_file.h"
#include "testing/platform/scratch_folder.h"

namespace velk::bench {
namespace {

constexpr int kSections = 10;
constexpr int kKeysPerSection = 20;

struct ProfileFixture {
  ProfileFixture() {
    std::string text;
    for (int s = 1; s <= kSections; ++s) {
      text += "[Section" + std::to_string(s) + "]\r\n";
      for (int k = 1; k <= kKeysPerSection; ++k) {
        text += "Key" + std::to_string(s * 100 + k) + "=value " + std::to_string(k) + "\r\n";
      }
    }
    dir.Write("VelkCons.ini", text);
    path = dir.File("VelkCons.ini");
  }

  TempDir dir;
  std::string path;
};

void BM_ProfileLookup(benchmark::State& state, const char* section, const char* key) {
  ProfileFixture fixture;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ReadProfileString(FileSystem::Default(), fixture.path, section, key, "default"));
  }
}
BENCHMARK_CAPTURE(BM_ProfileLookup, first_key, "Section1", "Key101");
BENCHMARK_CAPTURE(BM_ProfileLookup, last_key, "Section10", "Key1020");
BENCHMARK_CAPTURE(BM_ProfileLookup, missing_key, "section10", "NoSuchKey");

void BM_ProfileIntLookup(benchmark::State& state) {
  ProfileFixture fixture;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ReadProfileInt(FileSystem::Default(), fixture.path, "Section5", "Key510", 0));
}
BENCHMARK(BM_ProfileIntLookup);

}  // namespace
}  // namespace velk::bench
