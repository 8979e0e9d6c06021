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

// The files a test starts with. Their contents matter to the expectations below: line numbers,
// record counts and prices are those of these examples.
constexpr const char* kExamples[] = {"VelkCons.ini", "Label.lbl", "Label.dat", "plufile.txt",
                                     "Ingred.txt"};

// Gives each test its own folder with fresh copies, so edits and files written by a run never
// reach the source tree or another test.
class CheckAndDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kExamples) {
      dir_.Write(name, ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/" + name));
    }
  }

  // Runs the program with the scratch folder as its working directory, where it finds VelkCons.ini
  // and the files that names. The variables in env are per call, so a test can leave out the
  // summary or the port for a single run.
  ProcessResult Velk(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}) {
    return RunProcess(VelkConsCommand(args), env, dir_.path());
  }

  // Every file of the folder, name and bytes.
  std::vector<std::pair<std::string, std::string>> Files() const {
    // Comparing two of these lists notices changed bytes and also files that were added or
    // removed.
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : dir_.Entries()) files.emplace_back(name, dir_.Read(name));
    return files;
  }

  // Replaces `from` by `to` in the file `name`, Windows-1251 text given in UTF-8.
  void Edit(const std::string& name, const std::string& from, const std::string& to) {
    // Search and replacement are done on bytes, so both texts are converted to Windows-1251 first.
    // Only the first occurrence is replaced.
    std::string bytes = dir_.Read(name);
    const size_t at = bytes.find(Utf8ToCp1251(from));
    // A missing text is a failure, not a silent no-op: otherwise a change to the examples would
    // leave a test checking an unedited file. The assertion ends Edit, while the calling test goes
    // on.
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, Utf8ToCp1251(from).size(), Utf8ToCp1251(to));
    dir_.Write(name, bytes);
  }

  // A simulator with an empty memory that keeps nothing; null (after a failure) when it does
  // not start.
  static std::unique_ptr<SimulatorProcess> StartScale() {
    std::string error;
    std::unique_ptr<SimulatorProcess> simulator;
    error = SimulatorProcess::Start({":memory:", {"--quiet"}}, &simulator).Message();
    // EXPECT, because ASSERT can only be used in a function that returns void. Callers assert on
    // the returned pointer before they use it.
    EXPECT_NE(simulator, nullptr) << error;
    return simulator;
  }

  TempDir dir_;
};

// First shows that the untouched examples pass, so that every problem named afterwards comes from
// the edits. Status 0 is no problems, 1 is problems found, and 2 a command line that --check does
// not accept.
TEST_F(CheckAndDiffTest, CheckNamesEachProblemWithFileAndLineAndChangesNothing) {
  ProcessResult clean = Velk({"--check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find("PLUData: 15 lines: 15 records would be written, 0 lines skipped\n"),
            std::string::npos)
      << clean.out;
  EXPECT_TRUE(clean.out.ends_with("VelkCons.exe --check: no problems; nothing was sent.\n"));

  // One fault for each kind of check: a barcode type that is refused, and two layout lines whose
  // first number cannot be read.
  Edit("VelkCons.ini", "Barcode Type=5", "Barcode Type=12");
  Edit("Label.lbl", "Price=1,", "Price=x1,");
  Edit("Label.lbl", "Barcode=1,", "Barcode=?1,");
  // The Russian text is written as it stands in this source, in UTF-8, without the conversion that
  // Edit makes. The second line has 1200 characters, over the limit of 999.
  dir_.Write("Ingred.txt", "1;0;Мука ржаная, вода, соль.;\r\n" + std::string(1200, 'x') + "\r\n");
  // Taken after the edits, so the comparison at the end covers just what the check itself did.
  const auto before = Files();
  ProcessResult problems = Velk({"--check"});
  EXPECT_EQ(problems.status, 1);
  for (const std::string line :
       {"Label.lbl line 14: [PrintFormat] Price \"x1,300,250,5,2\": \"Price -  Ошибка! Неверные "
        "данные в файле формата этикетки! Завершение приложения!\"\n",
        "Label.lbl line 19: [PrintFormat] Barcode \"?1,40,180,2,60,13\": \"Barcode -  Ошибка! "
        "Неверные данные в файле формата этикетки! Завершение приложения!\"\n",
        "VelkCons.ini line 21: [PLU_Data] Barcode Type \"12\": Incorrect barcode format\n",
        "PLUData: would end before it writes anything\n",
        "Ingred.txt line 2 is longer than 999 characters; the rest is read as a line of its "
        "own\n",
        "Ingred.txt line 1: the file is UTF-8, not the Windows-1251 the scale reads; its texts "
        "are loaded byte for byte and show on the scale as other characters\n"}) {
    EXPECT_NE(problems.out.find(line), std::string::npos) << line << "\n" << problems.out;
  }
  // Finding problems must not lead the check to repair or rewrite anything.
  EXPECT_EQ(Files(), before);

  // --check needs no scale, and an address beside it is refused as wrong usage.
  EXPECT_EQ(Velk({"--check", "127.0.0.1"}).status, 2);
}

// A misspelled section, key or switch changes nothing in a run; --check names each, and a run
// says the same on standard error and otherwise goes as before.
TEST_F(CheckAndDiffTest, NamesWhatNothingReadsAndSwitchesThatAreNotExactlyYes) {
  // The edits add lines, so the numbers expected below hold for all of them together; adding or
  // dropping one moves the numbers after it.
  Edit("VelkCons.ini", "[Reports]", "[Report]");
  Edit("VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes", "[PLUData]\r\nDoIt=Yes\r\n[plu_data]\r\nDoIt=yes");
  Edit("VelkCons.ini", "Errors=Continue\r\nLabel Format",
       "Errors=stop\r\nReportFile=x.txt\r\nLabel Format");
  Edit("VelkCons.ini", "Time Print=0", "Time Print=0\r\nTime Print=1\r\nTimePrint=1");
  Edit("Label.dat", "[TextData]\r\nDoIt=Yes", "[TextData]\r\nDoIt=YES\r\nText20=x");
  dir_.Write("VelkCons.ini", "Stray=1\r\n" + dir_.Read("VelkCons.ini"));
  const std::vector<std::string> lines = {
      "VelkCons.ini line 1: Stray stands before any section; nothing reads it",
      "VelkCons.ini line 3: [Report] is a section that nothing reads; the closest known section "
      "is [Reports]",
      "VelkCons.ini line 16: [PLUData] is a section that nothing reads: PLUData is switched on by "
      "[PLU_Data] DoIt",
      "VelkCons.ini line 19: [plu_data] DoIt=yes is not Yes: PLUData stays off",
      "VelkCons.ini line 21: [plu_data] Errors=stop is not Stop: a failed section does not stop "
      "the run",
      "VelkCons.ini line 22: [plu_data] ReportFile is a key that nothing reads; ReportFile is a "
      "key of [Reports]",
      "VelkCons.ini line 29: [plu_data] Time Print again; only the first, on line 28, is read",
      "VelkCons.ini line 30: [plu_data] TimePrint is a key that nothing reads; the closest known "
      "key is Time Print",
      "Label.dat line 3: [TextData] DoIt=YES is not Yes: the label texts are neither written nor "
      "read",
      "Label.dat line 4: [TextData] Text20 is a key that nothing reads; the closest known key is "
      "Text0",
  };
  ProcessResult check = Velk({"--check"});
  EXPECT_EQ(check.status, 1);
  for (const std::string& line : lines) {
    // The line break is part of the search, so the message must end there with nothing added.
    EXPECT_NE(check.out.find(line + "\n"), std::string::npos) << line << "\n" << check.out;
  }
  // The misread switches have their effect in the plan too: PLUData is off because of yes, and the
  // label goes without texts because of YES.
  EXPECT_NE(check.out.find("PLUData: off\n"), std::string::npos);
  EXPECT_NE(check.out.find("PrintLabel: Write of label 17: the layout, 0 texts ([TextData] DoIt "
                           "is not Yes in Label.dat) and the shop name would go"),
            std::string::npos)
      << check.out;

  // No scale behind the port: the run goes as it did without the warnings.
  ProcessResult run = Velk({"127.0.0.1"}, {{"VELKSM_PORT", "1"}, {"VELKCONS_EXIT", "strict"}});
  // Nothing listens on port 1, so the run cannot connect; with VELKCONS_EXIT=strict that shows as
  // status 4. The warnings do not alter it.
  EXPECT_EQ(run.status, 4) << run.err;
  for (const std::string& line : lines) {
    // The same texts as from --check, now on standard error and with the program's warning prefix.
    EXPECT_NE(run.err.find("VelkCons.exe: warning: " + line + "\n"), std::string::npos)
        << line << "\n"
        << run.err;
  }

  // The sections' names in another case are the same names: nothing to say.
  dir_.Write("VelkCons.ini", "[reports]\r\ndoit=No\r\n[plu_DATA]\r\nDOIT=No\r\n");
  // Section and key names match in any case, unlike the value Yes, which has to be exact.
  EXPECT_EQ(Velk({"--check"}).status, 0);
}

// Each problem alone exits 1 and is named; a label Read without either label file names both.
TEST(CheckProblemsTest, NamesEachProblemAndAllOfThemAtOnce) {
  // A valid label file for the case that has one, so that only the missing Label.dat is left to
  // complain about.
  const std::string label = ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/examples/Label.lbl");
  // One folder to check and what must be said about it. The folder starts empty, so a file that a
  // case does not write is missing on purpose.
  struct Case {
    std::string name;
    std::string config;  // empty for no VelkCons.ini
    bool label_file;
    std::vector<std::string> lines;  // after the folder's path
  };
  // The lines are fragments, since the scratch folder's path, which differs from run to run,
  // stands before some of them.
  const Case cases[] = {
      {"no VelkCons.ini", "", false, {": not in "}},
      {"no report folder",
       "[Reports]\r\nDoIt=Yes\r\nReportFile=nowhere/r.txt\r\n",
       false,
       {"r.txt: its folder does not exist\n"}},
      {"ArchiveKeep no bound",
       "[Reports]\r\nDoIt=Yes\r\nArchiveKeep=30days\r\n",
       false,
       {"VelkCons.ini: [Reports] ArchiveKeep \"30days\" is neither a number of copies (30) nor of "
        "days (365d); every copy is kept\n"}},
      {"Read without the label data file",
       "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Read\r\n",
       true,
       {"PrintLabel: Label data file is absent\n", "Label.dat: No such file or directory\n"}},
      {"Read without either label file",
       "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Read\r\n",
       false,
       {"PrintLabel: Label file is absent\n", "Label.lbl: No such file or directory\n",
        "Label.dat: the label data file is absent as well\n"}},
      {"a refused Label Format, both barcode types and no PLU file",
       "[PLU_Data]\r\nDoIt=Yes\r\nLabel Format=ZZ\r\nBarcode Type=12\r\nBarcode Weight "
       "Type=22\r\n",
       false,
       {"VelkCons.ini line 3: [PLU_Data] Label Format \"ZZ\"",
        "VelkCons.ini line 4: [PLU_Data] Barcode Type \"12\": Incorrect barcode format\n",
        "VelkCons.ini line 5: [PLU_Data] Barcode Weight Type \"22\": Incorrect barcode format\n",
        "plufile.txt: the PLU file is absent as well\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An empty config writes no file at all, which is different from an empty VelkCons.ini.
    if (!c.config.empty()) dir.Write("VelkCons.ini", c.config);
    if (c.label_file) dir.Write("Label.lbl", label);
    const ProcessResult check = RunProcess(VelkConsCommand({"--check"}), {}, dir.path());
    EXPECT_EQ(check.status, 1) << check.out;
    for (const std::string& line : c.lines) {
      EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    }
    // The count is checked where a case expects a single line: exactly one problem, with no second
    // one following from it. The cases with several lines leave the count open.
    if (c.lines.size() == 1) {
      EXPECT_NE(check.out.find(": 1 problem;"), std::string::npos);
    }
  }
}

// A summary over a file of the run would take its place: --diff refuses before any scale.
TEST_F(CheckAndDiffTest, DiffRefusesASummaryOverAFileOfTheRun) {
  // The summary is pointed at plufile.txt, which the run reads. Port 1 has no scale, so a refusal
  // that came only after connecting would show another error.
  const auto before = Files();
  const ProcessResult diff =
      Velk({"--diff", "127.0.0.1"}, {{"VELKCONS_SUMMARY", "plufile.txt"}, {"VELKSM_PORT", "1"}});
  EXPECT_EQ(diff.status, 2);
  // Status 2 alone would not do, since a scale that cannot be reached gives it too; the message
  // shows which reason applied.
  EXPECT_NE(diff.err.find("VELKCONS_SUMMARY names the PLU file of this run"), std::string::npos)
      << diff.err;
  EXPECT_EQ(diff.out, "");
  EXPECT_EQ(Files(), before);
}

// What the run would not do is no change: a PLU outside the scale's table is refused, the
// sections after one that fails with Errors=Stop are not reached, and past the bound of kept
// records the rest is not compared.
TEST_F(CheckAndDiffTest, DiffSaysWhatTheRunWouldNotDo) {
  // One simulator serves all the cases. That works because --diff sends nothing: each case still
  // finds an empty scale, and its records count as new.
  std::unique_ptr<SimulatorProcess> simulator = StartScale();
  ASSERT_NE(simulator, nullptr);
  const std::map<std::string, std::string> env = {{"VELKSM_PORT", simulator->port_text()}};
  std::string many;
  // One record more than the 100,000 that are kept, so exactly 1 is reported as not compared.
  for (int plu = 1; plu <= 100'001; ++plu) many += std::to_string(plu) + ";P;1.00;0;-1;\r\n";
  struct Case {
    std::string name;
    std::string config;
    std::string plus;
    int status;
    std::vector<std::string> lines;
  };
  // In the first case PLU 0 and PLU -3 are refused and PLU 5 is new, which gives 3 records and
  // status 2. In the second the number x fails PLUData after PLU 1; with Errors=Stop the
  // ingredients are not reached, and the one new record gives status 1. In the third the
  // comparison is incomplete, so the status is 2 although nothing was refused.
  const Case cases[] = {
      {"outside the table",
       "[PLU_Data]\r\nDoIt=Yes\r\n",
       "0;Zero;1.00;0;-1;\r\n-3;Minus;1.00;0;-1;\r\n5;Five;1.00;0;-1;\r\n",
       2,
       {"PLUData: PLU 0 refused: the number is outside the scale's table; the run's write would "
        "fail\n",
        "PLUData: PLU -3 refused:", "\n3 records: 1 new, 0 changed, 0 unchanged, 2 refused\n",
        "--diff: the scale would refuse 2 writes of the run;"}},
      {"a stop after PLUData",
       "[PLU_Data]\r\nDoIt=Yes\r\nIngredients=Yes\r\nErrors=Stop\r\n",
       "1;Bread;1.20;0;-1;\r\nx;Milk;0.99;0;-1;\r\n",
       1,
       {"Ingredient: not compared: the run stops after PLUData, which fails with Errors=Stop\n",
        "\nPLUData: PLU 1 new\n", "\n1 record: 1 new,"}},
      {"past the bound",
       "[PLU_Data]\r\nDoIt=Yes\r\n",
       many,
       2,
       {"VelkCons.exe --diff: 1 records past the first 100000 were not compared\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only these two files change from case to case; the other examples stay in the folder.
    dir_.Write("VelkCons.ini", c.config);
    dir_.Write("plufile.txt", c.plus);
    const ProcessResult diff = Velk({"--diff", "127.0.0.1"}, env);
    EXPECT_EQ(diff.status, c.status);
    for (const std::string& line : c.lines) {
      EXPECT_NE(diff.out.find(line), std::string::npos) << line << "\n" << diff.out;
    }
  }
}

// Copying a label from one scale to the next: the first Read says what its files must hold, and
// --check and --diff say that the copy's texts go only with [TextData] DoIt=Yes.
TEST_F(CheckAndDiffTest, LabelCopySaysWhatItNeedsAndWhatItWouldLeaveOut) {
  // Follows a label through the whole copy: written to the scale from one folder, read into a
  // second, then planned for writing from there. Each step builds on the files and the scale
  // memory that the one before it left.
  std::unique_ptr<SimulatorProcess> simulator = StartScale();
  ASSERT_NE(simulator, nullptr);
  const std::map<std::string, std::string> env = {{"VELKSM_PORT", simulator->port_text()}};
  // Switches on the label alone, so the run writes no PLUs or ingredients.
  dir_.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\n");
  ASSERT_EQ(Velk({"127.0.0.1"}, env).status, 0);  // label 17 with its 3 texts and shop name

  // The receiving folder starts without the examples. The lambda runs the program there, while
  // Velk would run it in dir_.
  TempDir copy;
  auto velk = [&](const std::vector<std::string>& args) {
    return RunProcess(VelkConsCommand(args), env, copy.path());
  };
  // With no label file the program cannot know which label to read, so the run has to say what the
  // file must contain.
  copy.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Read\r\n");
  const ProcessResult fresh = velk({"127.0.0.1"});
  EXPECT_NE(fresh.out.find("Label file is absent\n"), std::string::npos) << fresh.out;
  EXPECT_NE(fresh.err.find("PrintLabel: the label format file names the label: [Scale] "
                           "NumberLabel=17 (the label's number)"),
            std::string::npos)
      << fresh.err;

  // The least a Read needs: the label's number, and a data file that may be empty.
  copy.Write("Label.lbl", "[Scale]\r\nNumberLabel=17\r\n");
  copy.Write("Label.dat", "");
  const ProcessResult plan = velk({"--check"});
  // The plan has no problem now. The missing shop name is stated as a consequence of Label.dat,
  // not counted as a fault.
  EXPECT_EQ(plan.status, 0) << plan.out;
  EXPECT_NE(plan.out.find("no shop name ([ShopName] DoIt is not Yes in Label.dat) would come "
                          "from the scale"),
            std::string::npos)
      << plan.out;
  // The real Read, which fills both files of the copy from the scale; the checks below depend on
  // its result.
  ASSERT_EQ(velk({"127.0.0.1"}).status, 0);

  // The same files, now meant for writing. The Read put 3 texts into Label.dat but no DoIt=Yes, so
  // a Write would drop them, and --check reports that with status 1.
  copy.Write("VelkCons.ini", "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Write\r\n");
  const ProcessResult check = velk({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Label.dat: 3 texts in [TextData], but without DoIt=Yes there a "
                           "Write sends none (a Read writes the texts and leaves DoIt as it is)\n"),
            std::string::npos)
      << check.out;
  const ProcessResult diff = velk({"--diff", "127.0.0.1"});
  // --diff must tell the same: 0 texts and no shop name, each with the switch that is the reason.
  EXPECT_NE(diff.out.find("PrintLabel: Write of label 17: the layout, 0 texts ([TextData] DoIt "
                          "is not Yes in Label.dat), no shop name ([ShopName] DoIt is not Yes in "
                          "Label.dat)\n"),
            std::string::npos)
      << diff.out;

  std::string data = copy.Read("Label.dat");
  // 12 is the length of the header with its line break, 10 characters and 2 for CR and LF, so the
  // header is replaced by itself plus the switch and the texts after it stay.
  data.replace(data.find("[TextData]\r\n"), 12, "[TextData]\r\nDoIt=Yes\r\n");
  copy.Write("Label.dat", data);
  const ProcessResult texts = velk({"--check"});
  EXPECT_EQ(texts.status, 0) << texts.out;
  // With the switch set, all 3 texts go. The shop name is still left out, and that alone is no
  // problem.
  EXPECT_NE(texts.out.find("the layout, 3 texts, no shop name"), std::string::npos) << texts.out;
}

// Walks one scale through its states: empty, loaded, and loaded with one price changed in the
// files. --diff gives status 0 for no difference, 1 for differences and 2 for trouble.
TEST_F(CheckAndDiffTest, DiffShowsWhatARunWouldChangeAndSendsNothing) {
  std::string error;
  std::unique_ptr<SimulatorProcess> simulator;
  // The memory is kept in a file here, not in :memory:, so that the dump below can read it from a
  // separate process.
  error = SimulatorProcess::Start({dir_.File("sim.db"), {}}, &simulator).Message();
  ASSERT_NE(simulator, nullptr) << error;
  const std::map<std::string, std::string> env = {{"VELKSM_PORT", simulator->port_text()},
                                                  {"VELKCONS_SUMMARY", dir_.File("diff.json")}};
  // Reads the simulator's memory from outside and keeps the two parts that are compared, leaving
  // out whatever else the dump contains.
  auto memory = [&] {
    ProcessResult dump =
        RunProcess({VELKSCALE_BINARY, "dump", "--db", dir_.File("sim.db")}, {}, "");
    EXPECT_EQ(dump.status, 0) << dump.err;
    json all = json::parse(dump.out);
    return json{{"plus", all.at("plus")}, {"commands", all.at("commands")}};
  };

  // An empty scale: every record is new, and the diff leaves it empty.
  const json empty = memory();
  ProcessResult first = Velk({"--diff", "127.0.0.1"}, env);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.out.find("PLUData: PLU 8 new\n"), std::string::npos) << first.out;
  // PLU 1 gets data from two sections but is one record, listed once with both names.
  EXPECT_NE(first.out.find("PLUData, Ingredient: PLU 1 new\n"), std::string::npos);
  // The counts add up to the total: 16 + 4 + 0 = 20.
  EXPECT_NE(first.out.find("\n20 records: 16 new, 4 changed, 0 unchanged\n"), std::string::npos);
  EXPECT_EQ(memory(), empty);

  // After the run nothing would change; then a new price is one changed field.
  ASSERT_EQ(Velk({"127.0.0.1"}, {{"VELKSM_PORT", simulator->port_text()}}).status, 0);
  // The state after the real run, against which the last memory check is made. That run was given
  // only the port, so it wrote no summary to diff.json.
  const json loaded = memory();
  ProcessResult same = Velk({"--diff", "127.0.0.1"}, env);
  EXPECT_EQ(same.status, 0);
  EXPECT_NE(same.out.find("\n20 records: 0 new, 0 changed, 20 unchanged\n"), std::string::npos)
      << same.out;
  // The semicolons keep the search to a whole field of the PLU line.
  Edit("plufile.txt", ";54.90;", ";59.90;");
  ProcessResult price = Velk({"--diff", "127.0.0.1"}, env);
  EXPECT_EQ(price.status, 1);
  EXPECT_NE(price.out.find("PLUData: PLU 8 changed: unit price \"54.90\" -> \"59.90\"\n"),
            std::string::npos)
      << price.out;
  // Read ahead through the link's pipeline or one at a time, the diff is the same.
  std::map<std::string, std::string> one_at_a_time = env;
  // The copy keeps the other variables, so this run writes diff.json as well, and the summary read
  // below is the one it left.
  one_at_a_time["VELKSM_WINDOW"] = "1";
  EXPECT_EQ(Velk({"--diff", "127.0.0.1"}, one_at_a_time).out, price.out);
  const json summary = json::parse(dir_.Read("diff.json"));
  EXPECT_EQ(summary.at("mode"), "diff");
  // The summary carries the same status as the process returned for this comparison.
  EXPECT_EQ(summary.at("exit_status"), 1);
  EXPECT_EQ(summary.at("diff").at("changed"), 1);
  // Counted from 0, so this is the thirteenth record. With a single change in the files, the list
  // must hold the unchanged records too. The quotation marks are part of the values, as in the
  // printed line.
  EXPECT_EQ(summary.at("diff").at("records")[12],
            json::parse(R"({"record": "PLU 8", "sections": ["PLUData"], "state": "changed",
                "changes": [{"field": "unit price", "scale": "\"54.90\"", "new": "\"59.90\""}]})"));
  // Still what the real run left, after three more comparisons.
  EXPECT_EQ(memory(), loaded);
  // A verdict whose summary could not be written may be read beside an old one: trouble.
  std::map<std::string, std::string> unwritable = env;
  // The folder named missing is never created, so the file cannot be opened for writing.
  unwritable["VELKCONS_SUMMARY"] = dir_.File("missing/diff.json");
  ProcessResult unwritten = Velk({"--diff", "127.0.0.1"}, unwritable);
  // Without the summary's failure this comparison would end with 1, as the price still differs.
  EXPECT_EQ(unwritten.status, 2);
  EXPECT_NE(unwritten.err.find("VelkCons.exe: the run summary was not written: "),
            std::string::npos)
      << unwritten.err;

  // No scale at the port: trouble.
  simulator->Stop();
  EXPECT_EQ(Velk({"--diff", "127.0.0.1"}, env).status, 2);
  // Without an address there is nothing to compare with, which counts as trouble as well.
  EXPECT_EQ(Velk({"--diff"}).status, 2);
}

}  // namespace
}  // namespace velk
