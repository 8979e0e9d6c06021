// Every section the same whether the link sends one request at a time (VELKSM_WINDOW=1) or many
// in flight (a fixed window, and the window that sizes itself): the same standard output and
// error, exit status, files, run summary, scale memory and writes in the trace, faults included,
// also against a scale of an older protocol version.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

std::string Example(const std::string& name) {
  return ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/" + name);
}

// The scale's memory before a case: the examples' totals and 40 more, 60 PLUs, label format
// 17 with its texts and shop name 1.
std::string Seed() {
  json seed = json::parse(Example("totals.json"));
  for (int plu = 100; plu < 140; ++plu) {
    seed["totals"].push_back(
        {{"plu", plu}, {"ean", "2500" + std::to_string(plu)}, {"date", "21.12.2026"}});
  }
  for (int plu = 1; plu <= 60; ++plu) {
    seed["plus"].push_back({{"number", plu},
                            {"name", {"Товар " + std::to_string(plu), "", ""}},
                            {"unit_price", " 1.00 "},
                            {"label_format", 17}});
  }
  seed["label_formats"].push_back({{"number", 17}, {"layout", {17, 1, 464, 320}}});
  for (int n = 1; n <= 20; ++n) {
    seed["texts"].push_back({{"number", n}, {"text", "Текст " + std::to_string(n)}, {"font", 1}});
  }
  seed["shop_names"].push_back({{"number", 1}, {"name", {"Магазин", "", "Адрес"}}});
  return seed.dump();
}

struct Case {
  const char* name;
  std::vector<std::string> scale_args;       // faults, and the protocol version it speaks
  std::map<std::string, std::string> files;  // UTF-8 text, written as Windows-1251
};

std::string IngredientLines() {
  std::string lines;
  for (int plu = 1; plu <= 40; ++plu) {
    lines += std::to_string(plu) + ";" + std::to_string(plu % 6) + ";Состав " +
             std::to_string(plu) + ", соль, вода;\r\n";
    if (plu == 7) lines += "7;1;Второй раз;\r\n";  // read after the first write of PLU 7
    if (plu == 9) lines += "99;0;Нет такого;\r\n12;0;без точки с запятой\r\n";
    if (plu == 20) lines += "x;0;плохой номер;\r\n21;0;" + std::string(1200, 'a') + ";\r\n";
  }
  return lines + "\r\n41;0;после конца;\r\n";
}

std::vector<Case> Cases() {
  std::string plus;
  for (int plu = 1; plu <= 150; ++plu) {
    plus += std::to_string(plu) + ";Товар " + std::to_string(plu) + ";" + std::to_string(plu) +
            ".50;" + std::to_string(plu % 2) + ";5;\r\n";
    if (plu == 30) plus += "31;" + std::string(230, 'b') + ";1;0;5;\r\n";
    if (plu == 60) plus += "bad;x;1;0;5;\r\n";
  }
  const std::string pluData = "[PLU_Data]\r\nDoIt=Yes\r\n";
  const std::string ingredients = "[PLU_Data]\r\nIngredients=Yes\r\nTime Print=1\r\n";
  const std::string report = "[Reports]\r\nDoIt=Yes\r\n";
  const std::string write = "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Write\r\n";
  const std::string read = "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Read\r\n";
  const std::string label_data =
      "[TextData]\r\nDoIt=Yes\r\nText0=Хранить в холоде\r\nText4=Пятый\r\nFont4=2\r\n"
      "Text19=Последний\r\n[ShopName]\r\nDoIt=Yes\r\nName1=Гастроном\r\nName3=ул. Ленина\r\n";
  return {
      {"the examples",
       {},
       {{"VelkCons.ini", Cp1251ToUtf8(Example("VelkCons.ini"))},
        {"plufile.txt", Cp1251ToUtf8(Example("plufile.txt"))},
        {"Ingred.txt", Cp1251ToUtf8(Example("Ingred.txt"))},
        {"Label.lbl", Cp1251ToUtf8(Example("Label.lbl"))},
        {"Label.dat", Cp1251ToUtf8(Example("Label.dat"))}}},
      {"PLUData with refused writes",
       {"--fault", "WritePLU:8=-1", "--fault", "WritePLU:150=-5"},
       {{"VelkCons.ini", pluData}, {"plufile.txt", plus}}},
      {"Ingredient",
       {"--fault", "ReadPLU:13=-5"},
       {{"VelkCons.ini", ingredients}, {"Ingred.txt", IngredientLines()}}},
      {"Ingredient with a refused write",
       {"--fault", "WritePLU:30=-1"},
       {{"VelkCons.ini", ingredients}, {"Ingred.txt", IngredientLines()}}},
      {"Ingredient with a refused write, on a scale without chained writes",
       {"--protocol", "3", "--fault", "WritePLU:30=-1"},
       {{"VelkCons.ini", ingredients}, {"Ingred.txt", IngredientLines()}}},
      {"PluReport to the end of the totals",
       {"--fault", "ReadNextPLUTotal=-2*1"},
       {{"VelkCons.ini", report}}},
      {"PluReport to the last PLU", {"--fault", "TotalStatus:120=0"}, {{"VelkCons.ini", report}}},
      // Asked for many PLUs at a time by ReadPLUTotals, without the stream of version 4.
      {"PluReport from a scale of version 3",
       {"--protocol", "3", "--fault", "ReadNextPLUTotal:104=-2*2"},
       {{"VelkCons.ini", report}}},
      {"PluReport with a value that cannot be read",
       {"--fault", "TotalStatus:110=-5", "--fault", "ReadNextPLUTotal:104=-2*2"},
       {{"VelkCons.ini", report}}},
      {"PrintLabel Write",
       {"--fault", "WriteText:5=-1"},
       {{"VelkCons.ini", write},
        {"Label.lbl",
         "[Scale]\r\nNumberLabel=17\r\n[PrintFormat]\r\nWidth=464\r\nNo=1,8,8,2,0\r\n"},
        {"Label.dat", label_data}}},
      {"PrintLabel Read",
       {},
       {{"VelkCons.ini", read},
        {"Label.lbl", "[Scale]\r\nNumberLabel=17\r\n"},
        {"Label.dat", label_data}}},
  };
}

struct Seen {
  ProcessResult run;
  std::map<std::string, std::string> files;
  json summary;
  json memory;
  std::vector<std::string> writes;  // the trace's lines of writes, in their order
};

std::vector<std::string> TracedWrites(const std::string& trace) {
  std::vector<std::string> writes;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Write", 0) == 0) writes.push_back(line);
  }
  return writes;
}

Seen RunCase(const Case& c, const std::string& window) {
  DrillScale scale(Seed());
  Seen seen;
  if (!scale.Serve(c.scale_args)) return seen;
  TempDir dir;
  for (const auto& [name, text] : c.files) dir.Write(name, Utf8ToCp1251(text));
  seen.run = RunVelkCons(dir.path(), scale.port_text(),
                         {{"VELKSM_WINDOW", window},
                          {"VELKSM_TIMEOUT_MS", "5000"},
                          {"VELKSM_TRACE", dir.File("trace.txt")},
                          {"VELKCONS_SUMMARY", dir.File("summary.json")}});
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "summary.json" && name != "trace.txt") {
      seen.files[name] = dir.Read(name);
    }
  }
  seen.writes = TracedWrites(dir.Read("trace.txt"));
  seen.summary = json::parse(dir.Read("summary.json"), nullptr, false);
  // When the run began, how long it took and the dated name of the report's copy are all that
  // may differ.
  if (seen.summary.is_object()) {
    for (const char* key : {"started_at", "seconds"}) seen.summary.erase(key);
    for (json& section : seen.summary["sections"]) section.erase("report_copy");
    // So do the link's figures, which say which window it kept (a component may give none).
    if (const json& figures = seen.summary["link_figures"]; figures.is_object()) {
      EXPECT_EQ(figures["window_fixed"], !window.empty());
      if (window.empty()) {
        EXPECT_GT(figures["bytes_in_flight_bound"], 0);
      } else {
        EXPECT_EQ(figures["window"], std::stoi(window));
      }
    }
    seen.summary.erase("link_figures");
  }
  scale.Stop();
  seen.memory = scale.Memory();
  return seen;
}

TEST(PipelinedRuns, EverySectionGivesWhatOneRequestAtATimeGives) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Seen one = RunCase(c, "1");
    EXPECT_NE(one.run.out.find("VelkCons.exe - "), std::string::npos) << one.run.out;
    for (const std::string window : {"", "3"}) {
      SCOPED_TRACE("VELKSM_WINDOW=" + window);
      const Seen pipelined = RunCase(c, window);
      EXPECT_EQ(pipelined.run.status, one.run.status);
      EXPECT_EQ(pipelined.run.out, one.run.out);
      EXPECT_EQ(pipelined.run.err, one.run.err);
      EXPECT_EQ(pipelined.files, one.files);
      EXPECT_EQ(pipelined.summary, one.summary);
      EXPECT_EQ(pipelined.memory, one.memory);
      EXPECT_EQ(pipelined.writes, one.writes);
    }
  }
}

}  // namespace
}  // namespace velk
