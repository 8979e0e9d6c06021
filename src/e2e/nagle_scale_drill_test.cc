// Drill of a scale that keeps Nagle's algorithm on (`velkscale serve --nagle`), as many embedded
// stacks do: it holds each small answer until the one before is acknowledged. The pipelined
// Ingredient, whose read of a PLU named again waits behind the write of the line before, must
// not wait out a delayed acknowledgement on each such line: 2,000 lines take a fraction of a
// second, and took about 25 s so. The bound is the run's deadline, far above either; the
// figures come from scripts/wan_bench.sh (docs/performance.md).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "testing/e2e/drill_scale.h"
#include "testing/e2e/process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

constexpr int kPlus = 1000;

std::string SeedPlus() {
  nlohmann::json seed;
  for (int plu = 1; plu <= kPlus; ++plu) {
    seed["plus"].push_back({{"number", plu}, {"name", {"PLU " + std::to_string(plu), "", ""}}});
  }
  return seed.dump();
}

TEST(NagleScaleDrill, PipelinedIngredientDoesNotWaitForDelayedAcknowledgements) {
  // On Windows the link asks for an acknowledgement of every segment (SIO_TCP_SET_ACK_FREQUENCY).
  // Under Wine the program runs over the host's sockets, whose delayed acknowledgement that does
  // not reliably reach: on a loaded machine the run once took past its deadline there. The drill
  // would time Wine, not the link.
  if (VelkConsRunsUnderWine()) GTEST_SKIP() << "under Wine the host's acknowledgements decide";
  DrillScale scale(SeedPlus());
  ASSERT_TRUE(scale.Serve({"--quiet", "--nagle"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[PLU_Data]\r\nIngredients=Yes\r\n");
  // Each PLU twice: the second line's read goes out only once the first line's write has.
  std::string lines;
  for (int plu = 1; plu <= kPlus; ++plu) {
    for (int pass = 1; pass <= 2; ++pass) {
      lines += std::to_string(plu) + ";0;salt, pass " + std::to_string(pass) + ";\r\n";
    }
  }
  dir.Write("Ingred.txt", lines);
  const ProcessResult run =
      RunVelkCons(dir.path(), scale.port_text(), {{"VELKSM_TIMEOUT_MS", "10000"}}, 15000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("VelkCons.exe - end"), std::string::npos) << run.err;
  scale.Stop();
  const nlohmann::json plus = scale.Memory().at("plus");
  ASSERT_EQ(plus.size(), static_cast<size_t>(kPlus));
  EXPECT_EQ(plus.back().at("ingredient").at(0), "salt, pass 2") << plus.back().dump();
}

}  // namespace
}  // namespace velk
