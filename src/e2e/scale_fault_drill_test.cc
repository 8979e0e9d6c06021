// Fault drills: the scale fails in the middle of each section, through the real programs. It
// drops the connection (the simulator's drop fault), stops answering, or answers with garbage,
// an oversized frame or half a frame (a proxy in front of the simulator). Every run must end by
// itself with the section's own failure, the driver must stop or go on as the section's Errors
// key says, and nothing the scale already held may be lost.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "testing/e2e/drill_scale.h"
#include "testing/e2e/fault_proxy.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";
constexpr char kAbnormalEnd[] = "Abnormal program termination\n";

// What the scale holds before every drill: totals of three PLUs, three PLU records, label
// format 17 with its 20 texts and shop name 1.
std::string SeedJson() {
  json seed;
  for (int plu : {1, 3, 5}) {
    json values = json::array();
    for (int i = 0; i < 5; ++i) values.push_back({std::to_string(plu), "1.000", "9.90", "0", "0"});
    seed["totals"].push_back({{"plu", plu},
                              {"ean", "250000" + std::to_string(plu)},
                              {"mg", "Хлеб"},
                              {"values", values},
                              {"date", "21.12.2026"}});
  }
  for (int plu : {1, 2, 3}) {
    seed["plus"].push_back({{"number", plu},
                            {"name", {"Старый " + std::to_string(plu), "", ""}},
                            {"unit_price", "1.00"},
                            {"label_format", 17}});
  }
  seed["label_formats"].push_back({{"number", 17}, {"layout", {17, 1118, 464, 320, 1, 1, 8}}});
  for (int n = 1; n <= 20; ++n) {
    seed["texts"].push_back({{"number", n}, {"text", "Текст " + std::to_string(n)}, {"font", 1}});
  }
  seed["shop_names"].push_back({{"number", 1}, {"name", {"Магазин", "", ""}}});
  return seed.dump();
}

// A report line of the seeded totals, as PluReport writes it.
std::string ReportLine(int plu) {
  std::string line = std::to_string(plu) + ";250000" + std::to_string(plu) + ";Хлеб;";
  for (int i = 0; i < 5; ++i) line += std::to_string(plu) + ";1.000;9.90;0;0;";
  return Utf8ToCp1251(line + "21.12.2026;\r\n");
}

constexpr std::string_view kStartLines[] = {
    "PluReport section has started...\n", "PrintLabel section has started...\n",
    "PLUData section has started...\n", "Ingredient section has started...\n"};

// One section at work, the request of the run at which the scale fails, and what must follow.
struct Scenario {
  const char* name;
  size_t section;  // its place in kStartLines
  // VelkCons.ini for this section alone, with this Errors value, and its data files.
  std::function<void(const TempDir&, const std::string& errors)> files;
  int fail_at;
  // After the executing line, until the section ends.
  std::string section_out;
  std::vector<std::string> err_holds;
  // 3 when a getter fails after the failed read: the failed-call question, answered Yes.
  int status;
  // The scale's memory and the folder afterwards: what the scale held is still there.
  std::function<void(const json& memory, const TempDir& dir)> check;
  // The section counts as failed: ErrorFlag is not 0.
  bool fails = true;
  // VELKSM_WINDOW: 1 sends one request at a time, so that fail_at counts the calls; empty lets
  // the link keep requests in flight and stream the totals.
  const char* window = "1";
};

constexpr char kNoScaleBox[] = "Ошибка! Невозможно подключиться к весам! Завершение приложения!";

std::string Name(const json& memory, const char* table, int number) {
  for (const json& record : memory.at(table)) {
    if (record.at("number") == number) {
      return record.contains("text") ? record.at("text").get<std::string>()
                                     : record.at("name")[0].get<std::string>();
    }
  }
  return "(none)";
}

void CheckRecordsKept(const json& memory) {
  EXPECT_EQ(memory.at("texts").size(), 20u);
  EXPECT_EQ(memory.at("label_formats").size(), 1u);
  EXPECT_EQ(Name(memory, "shop_names", 1), "Магазин");
  for (int plu : {1, 2, 3}) EXPECT_EQ(Name(memory, "plus", plu), "Старый " + std::to_string(plu));
}

void CheckSeedKept(const json& memory) {
  CheckRecordsKept(memory);
  EXPECT_EQ(memory.at("totals").size(), 3u);
  EXPECT_EQ(memory.at("commands"), json::array());
}

std::vector<Scenario> CallByCallScenarios() {
  const std::string label_head = "[Scale]\r\nNumberLabel=17\r\nOperation=Read\r\n";
  const std::string label_data = "[TextData]\r\nText0=old\r\n";
  auto read_files = [label_head, label_data](const TempDir& dir, const std::string& errors) {
    dir.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
    dir.Write("Label.lbl", label_head);
    dir.Write("Label.dat", label_data);
  };
  return {
      {"PluReport",
       0,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
       },
       // The handshake, the totals of PLU 1; the totals of PLU 3 fail.
       3,
       "",
       {"Read data from Scale error. Fatal2.\n"},
       0,
       [](const json& memory, const TempDir& dir) {
         CheckSeedKept(memory);
         EXPECT_EQ(dir.Read("plureport.txt"), ReportLine(1));
       }},
      {"PluReport, command 38",
       0,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
       },
       // The handshake and the three PLUs' totals; command 38 fails, and with it the section,
       // so that nobody takes the report for a download whose totals the scale has cleared.
       5,
       "",
       {"Command 38 failed (status 0x8004021", "); the scale may still hold its totals.\n"},
       0,
       [](const json& memory, const TempDir& dir) {
         CheckRecordsKept(memory);
         EXPECT_EQ(dir.Read("plureport.txt"), ReportLine(1) + ReportLine(3) + ReportLine(5));
         // The scale cleared its totals only when the command reached it, after the whole
         // report was on disk.
         const bool kept = memory.at("totals").size() == 3 && memory.at("commands").empty();
         const bool cleared = memory.at("totals").empty() && memory.at("commands") == json({38});
         EXPECT_TRUE(kept || cleared) << memory.dump();
       }},
      {"PrintLabel Write",
       1,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
         dir.Write("Label.lbl",
                   "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n"
                   "[PrintFormat]\r\nWidth=464\r\nHeight=320\r\nNo=1,8,8,2,0\r\n");
         dir.Write("Label.dat",
                   "[TextData]\r\nDoIt=Yes\r\nText0=a\r\nText1=b\r\nText2=c\r\n"
                   "[ShopName]\r\nDoIt=Yes\r\nName1=Shop\r\n");
       },
       // The handshake, the layout, text 1; text 2 fails, and nothing after it is sent.
       4,
       "",
       {kNoScaleBox},
       0,
       [](const json& memory, const TempDir&) {
         EXPECT_EQ(Name(memory, "texts", 1), "a");
         EXPECT_EQ(Name(memory, "texts", 3), "Текст 3");
         EXPECT_EQ(Name(memory, "shop_names", 1), "Магазин");
         EXPECT_EQ(memory.at("texts").size(), 20u);
       }},
      {"PrintLabel Read, layout",
       1,
       read_files,
       // The handshake; the layout fails.
       2,
       "",
       {"Ошибка! Ошибка чтения формата этикетки! Завершение приложения!"},
       0,
       [label_head, label_data](const json& memory, const TempDir& dir) {
         CheckSeedKept(memory);
         EXPECT_EQ(dir.Read("Label.lbl"), label_head);
         EXPECT_EQ(dir.Read("Label.dat"), label_data);
       }},
      {"PrintLabel Read, texts",
       1,
       read_files,
       // The handshake, the layout, texts 1 and 2; text 3 fails, and its getter then too.
       5,
       "",
       {"'this->get_Text((BSTR*)&Value)': The scale did not deliver this record.", kAbnormalEnd},
       3,
       [label_head, label_data](const json& memory, const TempDir& dir) {
         CheckSeedKept(memory);
         // The two files are saved together at the end: neither changed.
         EXPECT_EQ(dir.Read("Label.lbl"), label_head);
         EXPECT_EQ(dir.Read("Label.dat"), label_data);
       }},
      {"PLUData",
       2,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
         std::string lines;
         for (int plu = 11; plu <= 15; ++plu) {
           lines += std::to_string(plu) + ";New " + std::to_string(plu) + ";2.00;0;-1;\r\n";
         }
         dir.Write("plufile.txt", lines);
       },
       // The handshake, PLUs 11 and 12; PLU 13 fails, and so do the two after it.
       4,
       "PluData section end\n",
       {"plufile.txt line 3: writing PLU 13 into the scale failed",
        "plufile.txt line 5: writing PLU 15 into the scale failed"},
       0,
       [](const json& memory, const TempDir&) {
         CheckSeedKept(memory);
         EXPECT_EQ(Name(memory, "plus", 12), "New 12");
         EXPECT_EQ(Name(memory, "plus", 14), "(none)");
       }},
      {"Ingredient",
       3,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[PLU_Data]\r\nIngredients=Yes\r\nErrors=" + errors + "\r\n");
         dir.Write("Ingred.txt", "1;0;Salt;\r\n2;0;Flour;\r\n3;0;Water;\r\n");
       },
       // The handshake, PLU 1 read and written, PLU 2 read; its write fails.
       5,
       "",
       {"Ingred.txt line 2: writing PLU 2 into the scale failed",
        "Ошибка записи информации в весы! Проверьте данные!"},
       0,
       [](const json& memory, const TempDir&) {
         CheckSeedKept(memory);
         EXPECT_EQ(memory.at("plus")[0].at("ingredient"), json({"Salt"}));
         EXPECT_EQ(memory.at("plus")[2].at("ingredient"), json::array());
       }},
      {"Ingredient, in the middle of a window",
       3,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[PLU_Data]\r\nIngredients=Yes\r\nErrors=" + errors + "\r\n");
         dir.Write("Ingred.txt", "1;0;Salt;\r\n2;0;Flour;\r\n3;0;Water;\r\n1;0;Sugar;\r\n");
       },
       // The handshake, the reads of PLUs 1, 2 and 3 ahead, the write of PLU 1; the read of the
       // fourth line, sent behind that write, fails, and so does everything after it. The first
       // outcome lost is the write of line 2, or of line 1 when the reset of the connection
       // takes its answer with it: a write in flight may or may not have been stored.
       6,
       "",
       {"into the scale failed (status 0x8004021", "); section ended\n",
        "Ошибка записи информации в весы! Проверьте данные!"},
       0,
       [](const json& memory, const TempDir&) {
         CheckRecordsKept(memory);
         const json& first = memory.at("plus")[0].at("ingredient");
         EXPECT_TRUE(first == json({"Salt"}) || first == json::array()) << first;
         EXPECT_EQ(memory.at("plus")[2].at("ingredient"), json::array());
       },
       true,
       ""},
      {"PluReport, in the middle of the stream",
       0,
       [](const TempDir& dir, const std::string& errors) {
         dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=" + errors + "\r\n");
       },
       // The handshake; the request for the totals of many PLUs fails.
       2,
       "",
       {"Read data from Scale error. Fatal2.\n", "PluReport: asking for the PLU after 0 failed"},
       0,
       [](const json& memory, const TempDir& dir) {
         CheckSeedKept(memory);
         EXPECT_EQ(dir.Read("plureport.txt"), "");
       },
       true,
       ""},
  };
}

// Every scenario a call at a time, then those whose requests keep their numbers when the link
// sends them together: the label texts and the shop name of a Write, and the texts of a Read,
// each then failing in the middle of a window.
std::vector<Scenario> Scenarios() {
  std::vector<Scenario> scenarios = CallByCallScenarios();
  for (const char* name : {"PrintLabel Write", "PrintLabel Read, texts"}) {
    for (const Scenario& scenario : CallByCallScenarios()) {
      if (std::string_view(scenario.name) != name) continue;
      Scenario& pipelined = scenarios.emplace_back(scenario);
      pipelined.window = "";
    }
  }
  return scenarios;
}

struct Fault {
  const char* name;
  bool drop;  // the simulator's drop fault; otherwise the proxy's
  PeerFault peer_fault;
};

// The whole standard output of the run, as the section's outcome and its Errors policy decide.
std::string ExpectedOut(const Scenario& scenario, const std::string& errors) {
  std::string out = kBanner;
  for (size_t i = 0; i < scenario.section; ++i) out += kStartLines[i];
  std::string_view start = kStartLines[scenario.section];
  out += start;
  out += std::string(start.substr(0, start.find(" has started"))) + " is executing...\n";
  out += scenario.section_out;
  if (scenario.status == 3) return out;
  if (errors == "Stop" && scenario.fails) return out + "VelkCons.exe - error\n";
  for (size_t i = scenario.section + 1; i < std::size(kStartLines); ++i) out += kStartLines[i];
  return out + "VelkCons.exe - end\n";
}

void Drill(const Scenario& scenario, const Fault& fault, const std::string& errors) {
  SCOPED_TRACE(std::string(scenario.name) + ", " + fault.name + ", Errors=" + errors +
               ", VELKSM_WINDOW=" + scenario.window);
  DrillScale scale(SeedJson());
  std::vector<std::string> args;
  if (fault.drop) args = {"--fault", "drop=" + std::to_string(scenario.fail_at)};
  if (!scale.Serve(args)) return;
  std::unique_ptr<FaultProxy> proxy;
  std::string port = scale.port_text();
  if (!fault.drop) {
    const Status started =
        FaultProxy::Start(scale.port(), scenario.fail_at, fault.peer_fault, &proxy);
    ASSERT_TRUE(started.ok()) << started.Message();
    port = proxy->port_text();
  }
  TempDir dir;
  scenario.files(dir, errors);
  const ProcessResult run = RunVelkCons(dir.path(), port, {{"VELKSM_WINDOW", scenario.window}});
  EXPECT_EQ(run.status, scenario.status) << run.err;
  EXPECT_EQ(run.out, ExpectedOut(scenario, errors)) << run.err;
  for (const std::string& text : scenario.err_holds) {
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
  }
  proxy.reset();
  scale.Stop();
  scenario.check(scale.Memory(), dir);
}

// A scale that goes away: the connection dropped, or no answer at all from the failing request
// on (also after the loader connects again).
TEST(ScaleFaultDrill, DroppedOrSilentScaleInEverySection) {
  const Fault faults[] = {{"drop", true, PeerFault::kSilent},
                          {"silent", false, PeerFault::kSilent}};
  for (const Scenario& scenario : Scenarios()) {
    for (const Fault& fault : faults) {
      for (const std::string errors : {"Stop", "Continue"}) Drill(scenario, fault, errors);
    }
  }
}

// A peer that answers with bytes that are no frame, a frame over the bound, or half a frame:
// the request may have been done, but the loader counts it as failed.
TEST(ScaleFaultDrill, GarbledAnswersInEverySection) {
  const Fault faults[] = {{"garbage", false, PeerFault::kGarbage},
                          {"oversized", false, PeerFault::kOversized},
                          {"truncated", false, PeerFault::kTruncated}};
  for (const Scenario& scenario : Scenarios()) {
    for (const Fault& fault : faults) Drill(scenario, fault, "Stop");
  }
}

// A scale that cannot be reached at all: the connection-failure box, no section, status 0.
TEST(ScaleFaultDrill, UnreachableScaleRunsNoSection) {
  struct Case {
    const char* name;
    std::vector<std::string> simulator_args;
    bool proxy;
    PeerFault peer_fault;
  };
  const Case cases[] = {
      {"answers later than the timeout", {"--fault", "delay=1000"}, false, PeerFault::kSilent},
      {"silent from the start", {}, true, PeerFault::kSilent},
      {"garbage for the handshake", {}, true, PeerFault::kGarbage},
      {"oversized handshake answer", {}, true, PeerFault::kOversized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrillScale scale(SeedJson());
    ASSERT_TRUE(scale.Serve(c.simulator_args));
    std::unique_ptr<FaultProxy> proxy;
    std::string port = scale.port_text();
    if (c.proxy) {
      const Status started = FaultProxy::Start(scale.port(), 1, c.peer_fault, &proxy);
      ASSERT_TRUE(started.ok()) << started.Message();
      port = proxy->port_text();
    }
    TempDir dir;
    dir.Write("VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\n[PLU_Data]\r\nDoIt=Yes\r\n");
    dir.Write("plufile.txt", "7;Bread;1.20;0;-1;\r\n");
    const ProcessResult run = RunVelkCons(dir.path(), port);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_NE(run.err.find(kNoScaleBox), std::string::npos) << run.err;
    proxy.reset();
    scale.Stop();
    CheckSeedKept(scale.Memory());
  }
}

}  // namespace
}  // namespace velk
