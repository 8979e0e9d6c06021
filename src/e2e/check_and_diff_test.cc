// VelkCons --check and --diff from outside: the real program in a scratch copy of the examples,
// with the simulator behind --diff; what they print, their statuses, and that neither the files
// nor the scale change.
#include <gtest/gtest.h>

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

// Each test starts with its own copy of the example files, may alter them, runs the program there
// and compares exit status, output and a snapshot of the state. A snapshot, from Files() or the
// memory() lambda, has to be taken after the edits or upload it should include and before the run
// it guards. The steps of the diff test build on each other: empty scale, real upload, unchanged
// diff, one edited price, stopped simulator.
constexpr const char* kExamples[] = {"VelkCons.ini", "Label.lbl", "Label.dat", "plufile.txt",
                                     "Ingred.txt"};

class CheckAndDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kExamples) {
      dir_.Write(name, ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/" + name));
    }
  }

  // Runs with dir_ as the working folder, so the program finds the copies that SetUp made and Edit
  // changed.
  ProcessResult Velk(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}) {
    return RunProcess(VelkConsCommand(args), env, dir_.path());
  }

  // Every file of the folder, name and bytes.
  std::vector<std::pair<std::string, std::string>> Files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : dir_.Entries()) files.emplace_back(name, dir_.Read(name));
    return files;
  }

  // Replaces `from` by `to` in the file `name`, Windows-1251 text given in UTF-8.
  void Edit(const std::string& name, const std::string& from, const std::string& to) {
    std::string bytes = dir_.Read(name);
    const size_t at = bytes.find(Utf8ToCp1251(from));
    // A failed ASSERT leaves only Edit, not the calling test, which then goes on with the file
    // unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    // The length is counted in converted bytes: a Cyrillic letter takes two bytes in UTF-8 but one
    // in Windows-1251. Only the first match is replaced.
    bytes.replace(at, Utf8ToCp1251(from).size(), Utf8ToCp1251(to));
    dir_.Write(name, bytes);
  }

  TempDir dir_;
};

TEST_F(CheckAndDiffTest, CheckNamesEachProblemWithFileAndLineAndChangesNothing) {
  ProcessResult clean = Velk({"--check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  // The counts follow the example plufile.txt, so a line added there changes them.
  EXPECT_NE(clean.out.find("PLUData: 15 lines: 15 records would be written, 0 lines skipped\n"),
            std::string::npos)
      << clean.out;
  EXPECT_TRUE(clean.out.ends_with("VelkCons.exe --check: no problems; nothing was sent.\n"));

  Edit("VelkCons.ini", "Barcode Type=5", "Barcode Type=12");
  Edit("Label.lbl", "Price=1,", "Price=x1,");
  dir_.Write("Ingred.txt", "1;0;Мука ржаная, вода, соль.;\r\n" + std::string(1200, 'x') + "\r\n");
  const auto before = Files();
  ProcessResult problems = Velk({"--check"});
  EXPECT_EQ(problems.status, 1);
  for (const std::string line :
       {"Label.lbl line 14: [PrintFormat] Price \"x1,300,250,5,2\": \"Price -  Ошибка! Неверные "
        "данные в файле формата этикетки! Завершение приложения!\"\n",
        "VelkCons.ini line 21: [PLU_Data] Barcode Type \"12\": Incorrect barcode format\n",
        "PLUData: would end before it writes anything\n",
        "Ingred.txt line 2 is longer than 999 characters; the rest is read as a line of its "
        "own\n",
        "Ingred.txt line 1: the file is UTF-8, not the Windows-1251 the scale reads; its texts "
        "are loaded byte for byte and show on the scale as other characters\n"}) {
    EXPECT_NE(problems.out.find(line), std::string::npos) << line << "\n" << problems.out;
  }
  EXPECT_EQ(Files(), before);

  // --check with a host ends with 2, distinct from the 1 that reports problems in the files.
  EXPECT_EQ(Velk({"--check", "127.0.0.1"}).status, 2);
}

TEST_F(CheckAndDiffTest, DiffShowsWhatARunWouldChangeAndSendsNothing) {
  std::string error;
  // The database is a file because memory() reads it from a second process while the simulator
  // runs.
  std::unique_ptr<SimulatorProcess> simulator =
      SimulatorProcess::Start({dir_.File("sim.db"), {}}, &error);
  ASSERT_NE(simulator, nullptr) << error;
  const std::map<std::string, std::string> env = {{"VELKSM_PORT", simulator->port_text()},
                                                  {"VELKCONS_SUMMARY", dir_.File("diff.json")}};
  auto memory = [&] {
    ProcessResult dump =
        RunProcess({VELKSCALE_BINARY, "dump", "--db", dir_.File("sim.db")}, {}, "");
    EXPECT_EQ(dump.status, 0) << dump.err;
    json all = json::parse(dump.out);
    // Only these two parts are compared; anything else in the dump may differ unnoticed.
    return json{{"plus", all.at("plus")}, {"commands", all.at("commands")}};
  };

  // An empty scale: every record is new, and the diff leaves it empty.
  const json empty = memory();
  ProcessResult first = Velk({"--diff", "127.0.0.1"}, env);
  // Status 1 means differences were found, 0 none, 2 that no diff could be made.
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.out.find("PLUData: PLU 8 new\n"), std::string::npos) << first.out;
  // PLU 1 is written by both sections but is reported once, under both names.
  EXPECT_NE(first.out.find("PLUData, Ingredient: PLU 1 new\n"), std::string::npos);
  // The leading newline ties the total to the start of a line, so "120 records" would not match.
  EXPECT_NE(first.out.find("\n20 records: 16 new, 4 changed, 0 unchanged\n"), std::string::npos);
  EXPECT_EQ(memory(), empty);

  // After the run nothing would change; then a new price is one changed field.
  ASSERT_EQ(Velk({"127.0.0.1"}, {{"VELKSM_PORT", simulator->port_text()}}).status, 0);
  // Baseline after the only real upload; the check near the end shows that the three later diffs
  // wrote nothing.
  const json loaded = memory();
  ProcessResult same = Velk({"--diff", "127.0.0.1"}, env);
  EXPECT_EQ(same.status, 0);
  EXPECT_NE(same.out.find("\n20 records: 0 new, 0 changed, 20 unchanged\n"), std::string::npos)
      << same.out;
  Edit("plufile.txt", ";54.90;", ";59.90;");
  ProcessResult price = Velk({"--diff", "127.0.0.1"}, env);
  EXPECT_EQ(price.status, 1);
  EXPECT_NE(price.out.find("PLUData: PLU 8 changed: unit price \"54.90\" -> \"59.90\"\n"),
            std::string::npos)
      << price.out;
  // Read ahead through the link's pipeline or one at a time, the diff is the same.
  std::map<std::string, std::string> one_at_a_time = env;
  one_at_a_time["VELKSM_WINDOW"] = "1";
  // Whole outputs are compared, so the order of the lines must not depend on the window either.
  EXPECT_EQ(Velk({"--diff", "127.0.0.1"}, one_at_a_time).out, price.out);
  const json summary = json::parse(dir_.Read("diff.json"));
  EXPECT_EQ(summary.at("mode"), "diff");
  EXPECT_EQ(summary.at("exit_status"), 1);
  EXPECT_EQ(summary.at("diff").at("changed"), 1);
  // Unchanged records are listed too: one record changed, yet it stands at index 12. Reordering
  // the example data would move it.
  EXPECT_EQ(summary.at("diff").at("records")[12],
            json::parse(R"({"record": "PLU 8", "sections": ["PLUData"], "state": "changed",
                "changes": [{"field": "unit price", "scale": "\"54.90\"", "new": "\"59.90\""}]})"));
  EXPECT_EQ(memory(), loaded);

  // No scale at the port: trouble.
  simulator->Stop();
  EXPECT_EQ(Velk({"--diff", "127.0.0.1"}, env).status, 2);
  EXPECT_EQ(Velk({"--diff"}).status, 2);
}

}  // namespace
}  // namespace velk
