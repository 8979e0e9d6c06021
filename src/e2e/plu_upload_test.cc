// The PLU and ingredient uploads of the real VelkCons binary, landing in the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

class PluUploadTest : public ::testing::Test {
 protected:
  void SetUp() override { Serve({}); }

  void Serve(std::vector<std::string> args) {
    simulator_.reset();
    std::string error;
    error = SimulatorProcess::Start({dir_.File("sim.db"), std::move(args)}, &simulator_).Message();
    ASSERT_NE(simulator_, nullptr) << error;
  }

  // Runs VelkCons with only the PLU_Data keys given (Windows-1251 text, CR LF lines).
  ProcessResult Load(const std::string& plu_data_keys, const std::string& window = "") {
    dir_.Write("VelkCons.ini", Utf8ToCp1251("[PLU_Data]\r\n" + plu_data_keys));
    return RunProcess(VelkConsCommand({"127.0.0.1"}),
                      {{"VELKSM_PORT", simulator_->port_text()}, {"VELKSM_WINDOW", window}},
                      dir_.path());
  }

  // The simulator's PLUs by number.
  std::map<int, json> Plus() {
    ProcessResult dump =
        RunProcess({VELKSCALE_BINARY, "dump", "--db", dir_.File("sim.db")}, {}, "");
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::map<int, json> plus;
    const json memory = json::parse(dump.out);
    for (const json& plu : memory.at("plus")) plus[plu.at("number").get<int>()] = plu;
    return plus;
  }

  TempDir dir_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

TEST_F(PluUploadTest, PluFileThenIngredientFileRewriteTheRecords) {
  dir_.Write("plufile.txt", Utf8ToCp1251("1;Хлеб ржаной;45.50;0;3;\r\n"
                                         "2;Сыр Российский;689.00;1;-1;\r\n"
                                         "3;Молоко;89.50;нет;5;\r\n"
                                         "4;Кефир;79.90;0;005;\r\n"));
  ProcessResult plu = Load("DoIt=Yes\r\nLabel Format=F2\r\n");
  EXPECT_EQ(plu.status, 0);
  EXPECT_EQ(plu.out,
            "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n"
            "PluReport section has started...\nPrintLabel section has started...\n"
            "PLUData section has started...\nPLUData section is executing...\n"
            "PluData section end\nIngredient section has started...\nVelkCons.exe - end\n");
  EXPECT_EQ(plu.err,
            "plufile.txt line 3: field 4 (weighed flag) is not a 32-bit integer: \"нет\"; line "
            "skipped\n"
            "PLUData: 4 lines read, 3 records written, 0 failed, 1 skipped (line 3); the section "
            "failed\n");

  std::map<int, json> after_plu = Plus();
  ASSERT_EQ(after_plu.size(), 3u);
  EXPECT_EQ(after_plu[1], json::parse(R"({"number": 1, "name": ["Хлеб ржаной", "", ""],
      "name_font": [7, 0, 0], "unit_price": "45.50", "weighed": false, "used_by_date": "3",
      "mg_depart": 0, "label_format": 18, "barcode_format": -1, "ean_data": "-100000000000",
      "time_print": ["", ""], "ingredient": [], "ingredient_font": []})"));
  EXPECT_EQ(after_plu[2].at("name")[0], "Сыр Российский");
  EXPECT_EQ(after_plu[2].at("weighed"), true);
  EXPECT_EQ(after_plu[2].at("used_by_date"), "");
  EXPECT_EQ(after_plu[2].at("barcode_format"), 5);
  EXPECT_EQ(after_plu[2].at("ean_data"), "2500000000000");
  EXPECT_EQ(after_plu[4].at("used_by_date"), "005");

  // 70 characters at size 0: lines of 60 and 10. PLU 3 was never written: named and skipped.
  std::string text = "Мука ржаная, вода, соль, дрожжи хлебопекарные, солод ржаной, тмин, мак";
  ASSERT_EQ(Utf8ToCp1251(text).size(), 70u);
  dir_.Write("Ingred.txt",
             Utf8ToCp1251("1;0;" + text + ";\r\n3;0;Молоко;\r\n2;4;Молоко, соль, закваска;\r\n"));
  ProcessResult ingredient = Load("Ingredients=Yes\r\nTime Print=1\r\nLabel Format=ZZ\r\n");
  EXPECT_EQ(ingredient.status, 0);
  EXPECT_NE(ingredient.out.find("Ingredient section is executing...\nIngredient section end\n"),
            std::string::npos)
      << ingredient.out;
  EXPECT_EQ(ingredient.err,
            "Ingred.txt line 2: PLU 3 is not in the scale; line skipped\n"
            "Ingredient: 3 lines read, 2 records written, 0 failed, 1 skipped (line 2)\n");

  std::map<int, json> after_ingredient = Plus();
  ASSERT_EQ(after_ingredient.size(), 3u);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    json kept = after_ingredient[number];
    EXPECT_EQ(kept.at("time_print"), json::parse(R"(["0000", "000"])"));
    for (const char* replaced : {"ingredient", "ingredient_font", "time_print"}) {
      kept.erase(replaced);
      after_plu[number].erase(replaced);
    }
    EXPECT_EQ(kept, after_plu[number]);
  }
  auto cp1251_part = [&](size_t from, size_t count) {
    return Cp1251ToUtf8(Utf8ToCp1251(text).substr(from, count));
  };
  EXPECT_EQ(after_ingredient[1].at("ingredient"), json({cp1251_part(0, 60), cp1251_part(60, 10)}));
  EXPECT_EQ(after_ingredient[1].at("ingredient_font"), json({0, 0}));
  EXPECT_EQ(after_ingredient[2].at("ingredient"), json({"Молоко, соль, закваска"}));
  EXPECT_EQ(after_ingredient[2].at("ingredient_font"), json({4}));
  EXPECT_EQ(after_ingredient[4], after_plu[4]);
}

TEST_F(PluUploadTest, SampleFilesLand) {
  for (const char* name : {"plufile.txt", "Ingred.txt"}) {
    dir_.Write(name, ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/" + name));
  }
  ProcessResult run = Load("DoIt=Yes\r\nIngredients=Yes\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "PLUData: 15 lines read, 15 records written, 0 failed, 0 skipped\n"
            "Ingredient: 6 lines read, 6 records written, 0 failed, 0 skipped\n");
  std::map<int, json> plus = Plus();
  EXPECT_EQ(plus.size(), 15u);
  EXPECT_EQ(plus[3].at("name")[0], "Сыр Российский");
  EXPECT_EQ(plus[12].at("name")[0], "Конфеты «Белочка»");
  EXPECT_EQ(plus[3].at("ingredient_font")[0], 1);
  EXPECT_FALSE(plus[14].at("ingredient").empty());
}

// Many writes in flight (the default window) or one at a time: the same console, exit status
// and scale memory, and the same PLUs named as failed in the same order. A scale gone in the
// middle fails every write in flight; each is named, only the reason told may differ.
TEST_F(PluUploadTest, WritesInFlightGiveWhatOneAtATimeGives) {
  std::string file;
  for (int i = 1; i <= 300; ++i) {
    file +=
        (i == 150 ? "bad" : std::to_string(i)) + ";PLU " + std::to_string(i) + ";1.00;0;-1;\r\n";
  }
  dir_.Write("plufile.txt", file);
  // Requests since start: the handshake, then one write a line; the 251st is never answered.
  for (const auto& faults :
       {std::vector<std::string>{"--fault", "WritePLU:8=-1"},
        std::vector<std::string>{"--fault", "WritePLU:8=-1", "--fault", "drop=251"}}) {
    SCOPED_TRACE(faults.back());
    std::map<std::string, ProcessResult> runs;
    std::map<std::string, std::map<int, json>> memory;
    for (const std::string window : {"1", "", "7"}) {
      std::filesystem::remove(dir_.File("sim.db"));
      Serve(faults);
      runs[window] = Load("DoIt=Yes\r\nErrors=Stop\r\n", window);
      memory[window] = Plus();
    }
    auto named = [](const std::string& err) {
      std::string lines;
      for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        lines += err.substr(at, err.find(" (status", at) < end ? err.find(" (status", at) - at
                                                               : end - at) +
                 "\n";
        at = end + 1;
      }
      return lines;
    };
    const ProcessResult& one = runs["1"];
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("VelkCons.exe - error\n"), std::string::npos) << one.out;
    EXPECT_NE(one.err.find("line 8: writing PLU 8 into the scale failed"), std::string::npos);
    for (const std::string window : {"", "7"}) {
      SCOPED_TRACE("VELKSM_WINDOW=" + window);
      EXPECT_EQ(runs[window].status, one.status);
      EXPECT_EQ(runs[window].out, one.out);
      EXPECT_EQ(named(runs[window].err), named(one.err));
      EXPECT_EQ(memory[window], memory["1"]);
    }
  }
}

// A scale slow to answer each write: writes in flight do not make the first answer wait for
// the others, so each one still comes within the timeout.
TEST_F(PluUploadTest, WritesInFlightToASlowScaleEachAnswerInTime) {
  Serve({"--fault", "delay=100"});
  std::string file;
  for (int i = 1; i <= 25; ++i) file += std::to_string(i) + ";PLU;1.00;0;-1;\r\n";
  dir_.Write("plufile.txt", file);
  dir_.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\n");
  ProcessResult run = RunProcess(VelkConsCommand({"127.0.0.1"}),
                                 {{"VELKSM_PORT", simulator_->port_text()},
                                  {"VELKSM_WINDOW", "64"},
                                  {"VELKSM_TIMEOUT_MS", "1000"}},
                                 dir_.path());
  EXPECT_EQ(run.err, "PLUData: 25 lines read, 25 records written, 0 failed, 0 skipped\n");
  EXPECT_EQ(Plus().size(), 25u);
}

TEST_F(PluUploadTest, ScaleGoneDuringIngredientsEndsTheRunLoudly) {
  dir_.Write("plufile.txt", "1;Rye;1.00;0;-1;\r\n2;Milk;1.00;0;-1;\r\n3;Salt;1.00;0;-1;\r\n");
  dir_.Write("Ingred.txt", "1;0;Flour;\r\n2;0;Milk;\r\n3;0;Salt;\r\n");
  // Requests: the handshake and three PLU writes; then, a line at a time, read and write PLU 1,
  // and the read of PLU 2 is the seventh; pipelined, the reads of PLUs 1 to 3 go out first, the
  // read of PLU 3 is the seventh, and the write of PLU 1 behind it is lost first.
  struct Case {
    const char* window;
    const char* message;
    json plu_1;
  };
  const Case cases[] = {
      {"1", "Ingred.txt line 2: reading PLU 2 from the scale failed", json({"Flour"})},
      {"", "Ingred.txt line 1: writing PLU 1 into the scale failed", json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("VELKSM_WINDOW=") + c.window);
    simulator_.reset();
    std::filesystem::remove(dir_.File("sim.db"));
    Serve({"--fault", "drop=7"});
    ProcessResult run = Load("DoIt=Yes\r\nIngredients=Yes\r\nErrors=Stop\r\n", c.window);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Ingredient section is executing...\nVelkCons.exe - error\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Ошибка записи информации в весы! Проверьте данные!"),
              std::string::npos);
    std::map<int, json> plus = Plus();
    EXPECT_EQ(plus[1].at("ingredient"), c.plu_1);
    EXPECT_EQ(plus[2].at("ingredient"), json::array());
    EXPECT_EQ(plus[3].at("ingredient"), json::array());
  }
}

}  // namespace
}  // namespace velk
