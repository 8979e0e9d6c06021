// Kill drill: the simulator dies (SIGKILL, as a crash or a power cut would end it) in the middle
// of a 5,000-line PLU upload. The loader must end by itself with the failure reported, and every
// PLU whose write the scale acknowledged must be in its memory when it comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr int kLines = 5000;
// The simulator is killed once this many writes have been acknowledged.
constexpr int kKillAfter = 1000;
// Writes in flight at once: those the simulator may have stored without its answer arriving.
constexpr int kWindow = 64;

std::string PluFile() {
  std::string lines;
  for (int plu = 1; plu <= kLines; ++plu) {
    lines += std::to_string(plu) + ";PLU " + std::to_string(plu) + ";" + std::to_string(plu) +
             ".50;" + std::to_string(plu % 2) + ";-1;\r\n";
  }
  return lines;
}

// The PLU numbers whose writes the trace shows acknowledged: status 0 and result 0.
std::set<int> Acknowledged(const std::string& trace) {
  static const std::regex kWrite(R"(^WritePLU\((\d+)\) = 0 -> 0$)");
  std::set<int> numbers;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, kWrite)) numbers.insert(std::stoi(match[1]));
  }
  return numbers;
}

int CountAcknowledged(const std::string& trace) {
  int count = 0;
  for (size_t at = trace.find(") = 0 -> 0\n"); at != std::string::npos;
       at = trace.find(") = 0 -> 0\n", at + 1)) {
    ++count;
  }
  return count;
}

TEST(KillDrill, AcknowledgedPlusSurviveASimulatorKilledInTheMiddleOfAnUpload) {
  DrillScale scale;
  // A short pause before each answer keeps the upload running long enough to be cut.
  ASSERT_TRUE(scale.Serve({"--quiet", "--fault", "delay=1"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n");
  dir.Write("plufile.txt", PluFile());
  const std::string trace_path = dir.File("trace.txt");

  ProcessResult run;
  std::thread loader([&] {
    // The killed simulator closes the connection, which the link sees at once: the usual answer
    // timeout only keeps a slow commit on a loaded machine from failing the writes before the kill.
    run = RunVelkCons(dir.path(), scale.port_text(),
                      {{"VELKSM_TRACE", trace_path},
                       {"VELKSM_WINDOW", std::to_string(kWindow)},
                       {"VELKSM_TIMEOUT_MS", "5000"}},
                      120000);
  });
  // Every write is traced with its answer, so the trace tells when to kill.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountAcknowledged(ReadFileBytes(trace_path)) < kKillAfter &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  scale.process().Kill();
  loader.join();

  const std::set<int> acknowledged = Acknowledged(ReadFileBytes(trace_path));
  ASSERT_GE(acknowledged.size(), static_cast<size_t>(kKillAfter)) << run.err.substr(0, 2000);
  ASSERT_LT(acknowledged.size(), static_cast<size_t>(kLines)) << "the kill came too late";
  EXPECT_EQ(run.status, 0);
  const std::string tail = "PluData section end\nVelkCons.exe - error\n";
  EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())), tail);
  const int first_lost = *acknowledged.rbegin() + 1;
  EXPECT_NE(run.err.find("plufile.txt line " + std::to_string(first_lost) + ": writing PLU " +
                         std::to_string(first_lost) + " into the scale failed"),
            std::string::npos)
      << run.err.substr(0, 2000);

  ASSERT_TRUE(scale.Serve({"--quiet"}));
  scale.Stop();
  const json memory = scale.Memory();
  std::set<int> stored;
  for (const json& plu : memory.at("plus")) {
    const int number = plu.at("number").get<int>();
    stored.insert(number);
    SCOPED_TRACE(number);
    EXPECT_EQ(plu.at("name")[0], "PLU " + std::to_string(number));
    EXPECT_EQ(plu.at("unit_price"), std::to_string(number) + ".50");
    EXPECT_EQ(plu.at("weighed"), number % 2 == 1);
  }
  for (int number : acknowledged) EXPECT_EQ(stored.count(number), 1u) << number;
  // At most the writes in flight when the simulator died were stored without an answer.
  EXPECT_LE(stored.size(), acknowledged.size() + kWindow);
}

// The same in the middle of an Ingredient window that sizes itself: reads ahead and writes in
// flight when the simulator dies. Every rewrite it acknowledged is there with its ingredients,
// the PLUs not rewritten keep their records, and the section ends at the first line whose
// outcome was lost, with its box.
TEST(KillDrill, AcknowledgedRewritesSurviveASimulatorKilledInTheMiddleOfAnIngredientWindow) {
  constexpr int kRewrites = 3000;
  json seed;
  for (int plu = 1; plu <= kRewrites; ++plu) {
    seed["plus"].push_back({{"number", plu}, {"name", {"PLU " + std::to_string(plu), "", ""}}});
  }
  DrillScale scale(seed.dump());
  ASSERT_TRUE(scale.Serve({"--quiet", "--fault", "delay=1"}));
  TempDir dir;
  dir.Write("VelkCons.ini", "[PLU_Data]\r\nIngredients=Yes\r\nErrors=Stop\r\n");
  std::string lines;
  for (int plu = 1; plu <= kRewrites; ++plu) {
    lines += std::to_string(plu) + ";0;Salt " + std::to_string(plu) + ";\r\n";
  }
  dir.Write("Ingred.txt", lines);
  const std::string trace_path = dir.File("trace.txt");
  ProcessResult run;
  std::thread loader([&] {
    run = RunVelkCons(dir.path(), scale.port_text(),
                      {{"VELKSM_TRACE", trace_path}, {"VELKSM_TIMEOUT_MS", "5000"}}, 120000);
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Acknowledged(ReadFileBytes(trace_path)).size() < 300 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  scale.process().Kill();
  loader.join();

  const std::set<int> acknowledged = Acknowledged(ReadFileBytes(trace_path));
  ASSERT_GE(acknowledged.size(), 300u) << run.err.substr(0, 2000);
  ASSERT_LT(acknowledged.size(), static_cast<size_t>(kRewrites)) << "the kill came too late";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(run.out.rfind("Ingredient section is executing...\n")),
            "Ingredient section is executing...\nVelkCons.exe - error\n");
  const int first_lost = *acknowledged.rbegin() + 1;
  EXPECT_NE(run.err.find("Ingred.txt line " + std::to_string(first_lost) + ": "), std::string::npos)
      << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("); section ended\n"), std::string::npos);
  EXPECT_NE(run.err.find("Ошибка записи информации в весы! Проверьте данные!"), std::string::npos);

  ASSERT_TRUE(scale.Serve({"--quiet"}));
  scale.Stop();
  const json memory = scale.Memory();
  ASSERT_EQ(memory.at("plus").size(), static_cast<size_t>(kRewrites));
  for (const json& plu : memory.at("plus")) {
    const int number = plu.at("number").get<int>();
    SCOPED_TRACE(number);
    EXPECT_EQ(plu.at("name")[0], "PLU " + std::to_string(number));
    if (acknowledged.count(number) > 0) {
      EXPECT_EQ(plu.at("ingredient"), json({"Salt " + std::to_string(number)}));
    } else if (!plu.at("ingredient").empty()) {
      // A write in flight when the simulator died: stored whole, or not at all.
      EXPECT_EQ(plu.at("ingredient"), json({"Salt " + std::to_string(number)}));
      EXPECT_GT(number, first_lost - 1);
    }
  }
}

}  // namespace
}  // namespace velk
