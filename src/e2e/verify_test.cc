// Verify=Yes against a simulator that stores one field other than it was sent (its Alter
// fault): the difference is named, the section fails, and the summary counts it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

struct Row {
  const char* name;
  std::string config;
  // Read in pairs, so the count must be even; a last name without its bytes is not written.
  std::vector<std::string> files;  // name, bytes, name, bytes...
  std::string fault;               // Alter:N=FIELD; none for a scale that stores what it gets
  // Compared with the start of standard error only, so the summary line after it is left out. An
  // empty value matches whatever is printed.
  std::string err;                 // the lines up to the section's summary line
  // Must follow the executing line directly. PLUData and Ingredient print their end line even with
  // a mismatch, while PrintLabel rows with one expect nothing here.
  std::string section_out;         // after the executing line
  // Counts records read back, the differing ones included: a row with PLU 7 as sent and PLU 8
  // altered has 2 verified and 1 mismatch.
  int64_t verified;
  int64_t mismatches;
};

// Each row loads a new database, starts a simulator with at most one fault and runs VelkCons once,
// then checks the same outcome in three places: standard error, standard output and the JSON
// summary.
TEST(Verify, ADifferenceIsNamedAndFailsTheSection) {
  const std::string plu_data = "[PLU_Data]\r\nDoIt=Yes\r\nVerify=Yes\r\n";
  const std::string plu_file = "7;Bread;1.20;0;-1;\r\n8;Milk;0.99;0;5;\r\n";
  // Time Print=1 is there for the time_print row, where the time text sent is "0000".
  const std::string ingredients = "[PLU_Data]\r\nIngredients=Yes\r\nVerify=Yes\r\nTime Print=1\r\n";
  const std::string label = "[LabelFormat]\r\nDoIt=Yes\r\nVerify=Yes\r\n";
  const std::string label_file =
      "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n[PrintFormat]\r\nWidth=464\r\n";
  // Keys count from 0 and messages from 1: Text2 is reported as text 3, and its fault is
  // Alter:3=text. With the layout, Text0, Text2 and the shop name, a Write has 4 records to
  // verify.
  const std::string label_data =
      "[TextData]\r\nDoIt=Yes\r\nText0=Salt\r\nFont0=2\r\nText2=Keep cool\r\n"
      "[ShopName]\r\nDoIt=Yes\r\nName1=Corner shop\r\nFont1=3\r\n";
  // In these rows an altered text has "~" for its first character, or is "~" when it was sent
  // empty, and an altered number is one off: 0 becomes 1 and 17 becomes 16.
  const Row rows[] = {
      {"PLUData, every field as sent",
       plu_data,
       {"plufile.txt", plu_file},
       "",
       "",
       "PluData section end\n",
       2,
       0},
      {"PLUData, a unit price stored other than sent",
       plu_data,
       {"plufile.txt", plu_file},
       "Alter:8=unit_price",
       "plufile.txt line 2: PLU 8 reads back other than written: unit price: sent \"0.99\", read "
       "back \"~.99\"\n",
       "PluData section end\n",
       2,
       1},
      // The write carries the fields PLUData leaves as ClearPLU left them too.
      {"PLUData, the department sent as 0 stored other",
       plu_data,
       {"plufile.txt", plu_file},
       "Alter:8=mg_depart",
       "plufile.txt line 2: PLU 8 reads back other than written: MG department: sent 0, read "
       "back 1\n",
       "PluData section end\n",
       2,
       1},
      {"PLUData, an ingredient line sent empty stored other",
       plu_data,
       {"plufile.txt", plu_file},
       "Alter:8=ingredient",
       "plufile.txt line 2: PLU 8 reads back other than written: ingredient line 1: sent \"\", "
       "read back \"~\"\n",
       "PluData section end\n",
       2,
       1},
      {"Ingredient, a text without its closing delimiter sends its lines empty",
       ingredients,
       {"Ingred.txt", "12;0;Salt\r\n"},
       "Alter:12=ingredient",
       "Ingred.txt line 1: the ingredient text has no closing \";\"; PLU 12 gets no ingredient "
       "lines\n"
       "Ingred.txt line 1: PLU 12 reads back other than written: ingredient line 1: sent \"\", "
       "read back \"~\"\n",
       "Ingredient section end\n",
       1,
       1},
      {"Ingredient, an ingredient line stored other than sent",
       ingredients,
       {"Ingred.txt", "12;0;Salt, pepper;\r\n"},
       "Alter:12=ingredient",
       "Ingred.txt line 1: PLU 12 reads back other than written: ingredient line 1: sent \"Salt, "
       "pepper\", read back \"~alt, pepper\"\n",
       "Ingredient section end\n",
       1,
       1},
      {"Ingredient, the time texts stored other than sent",
       ingredients,
       {"Ingred.txt", "12;0;Salt;\r\n"},
       "Alter:12=time_print",
       "Ingred.txt line 1: PLU 12 reads back other than written: time text 1: sent \"0000\", "
       "read back \"~000\"\n",
       "Ingredient section end\n",
       1,
       1},
      {"PrintLabel Write, every record as sent",
       label,
       {"Label.lbl", label_file, "Label.dat", label_data},
       "",
       "",
       "PrintLabel section end\n",
       4,
       0},
      {"PrintLabel Write, a text stored other than sent",
       label,
       {"Label.lbl", label_file, "Label.dat", label_data},
       "Alter:3=text",
       "PrintLabel: label 17 reads back other than written: text 3: sent \"Keep cool\", read "
       "back \"~eep cool\"\n",
       "",
       4,
       1},
      {"PrintLabel Write, a layout stored other than sent",
       label,
       {"Label.lbl", label_file, "Label.dat", label_data},
       "Alter:17=layout",
       "PrintLabel: label 17 reads back other than written: layout value 1: sent 17, read back "
       "16\n",
       "",
       4,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("VelkCons.ini", row.config);
    // Testing i + 1 rather than size() - 1 keeps an empty list from wrapping around in unsigned
    // arithmetic.
    for (size_t i = 0; i + 1 < row.files.size(); i += 2) dir.Write(row.files[i], row.files[i + 1]);
    // PLU 12 is the record the Ingredient rows write to; PLU 7 and 8 come from plufile.txt.
    dir.Write("seed.json", R"({"plus": [{"number": 12, "name": ["Соль", "", ""],
                                         "unit_price": "0.50", "label_format": 17}]})");
    ASSERT_EQ(RunProcess({VELKSCALE_BINARY, "load", "--db", "sim.db", "seed.json"}, {}, dir.path())
                  .status,
              0);
    std::vector<std::string> args;
    // Without a fault the option itself is left out, not passed with an empty value.
    if (!row.fault.empty()) args = {"--fault", row.fault};
    std::string error;
    std::unique_ptr<SimulatorProcess> simulator;
    error = SimulatorProcess::Start({dir.File("sim.db"), args}, &simulator).Message();
    ASSERT_NE(simulator, nullptr) << error;
    const ProcessResult run = RunProcess(
        VelkConsCommand({"127.0.0.1"}),
        {{"VELKSM_PORT", simulator->port_text()}, {"VELKCONS_SUMMARY", dir.File("summary.json")}},
        dir.path());
    // A section that fails on a mismatch still leaves the exit status at 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << run.err;
    EXPECT_NE(run.out.find("section is executing...\n" + row.section_out), std::string::npos)
        << run.out;

    // With exceptions off, broken JSON gives a discarded value here, and the at() below throws on
    // it, which fails the test.
    const json summary = json::parse(dir.Read("summary.json"), nullptr, false);
    // Without this flag a summary in which no section ran would pass, as the loop would check
    // nothing.
    bool found = false;
    for (const json& section : summary.at("sections")) {
      // Each config turns on one section; the others are listed with ran false and have no counts
      // to compare.
      if (!section.at("ran").get<bool>()) continue;
      found = true;
      EXPECT_EQ(section.at("verify"), true);
      EXPECT_EQ(section.at("verified"), row.verified);
      EXPECT_EQ(section.at("mismatches"), row.mismatches);
      // Checked both ways: a mismatch must fail the section, and a run without one must not.
      EXPECT_EQ(section.at("failed"), row.mismatches > 0);
    }
    EXPECT_TRUE(found) << summary.dump();
  }
}

}  // namespace
}  // namespace velk
