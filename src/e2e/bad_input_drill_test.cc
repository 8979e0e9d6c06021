// Bad input drills: files that no store would write, through the real programs. Binary garbage,
// NUL bytes, lines of 1 MiB, bytes that are valid in no encoding, a configuration of 100,000
// lines, a folder where a file is expected, numbers beyond the integer range. Each gets the
// message its section gives, the run ends by itself, and the records the scale held before are
// still there. Files that cannot be read are in loader/file_fault_test.cc, for every user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "testing/e2e/drill_scale.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr size_t kMiB = size_t{1} << 20;

// What the scale holds before every drill: PLUs 1 to 3, label format 17, label text 1, totals.
std::string SeedJson() {
  // The null value becomes an object at the first key, and push_back turns each missing entry into
  // an array. CheckSeedKept and the label drill repeat some of these values, so a change here has
  // to be made there too.
  json seed;
  for (int plu : {1, 2, 3}) {
    seed["plus"].push_back({{"number", plu},
                            {"name", {"Старый " + std::to_string(plu), "", ""}},
                            {"label_format", 17}});
  }
  seed["label_formats"].push_back({{"number", 17}, {"layout", {17, 1118, 464, 320, 1, 7}}});
  seed["texts"].push_back({{"number", 1}, {"text", "Текст"}});
  seed["totals"].push_back({{"plu", 1}, {"ean", "2500001"}, {"mg", "1"}, {"date", "21.12.2026"}});
  return seed.dump();
}

// A file of the working folder: its bytes, or a folder or a FIFO in its place.
struct File {
  std::string name;
  std::string bytes;
  bool folder = false;
  bool fifo = false;
};

File Folder(std::string name) { return {std::move(name), "", true}; }
File Fifo(std::string name) { return {std::move(name), "", false, true}; }

// With Errors=Stop a section that meets an error ends the run with "VelkCons.exe - error". Rows of
// the configuration drill without it expect the next section to start instead: "PLU file is
// absent" is followed there by the ingredient section.
constexpr char kPluConfig[] = "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
constexpr char kIngredientConfig[] = "[PLU_Data]\r\nIngredients=Yes\r\nErrors=Stop\r\n";
constexpr char kLabelConfig[] = "[LabelFormat]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
constexpr char kLabelHead[] = "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n[PrintFormat]\r\n";
constexpr char kLabelData[] = "[TextData]\r\nDoIt=No\r\n";

// One drill: the files of the folder and what the run must show for them. The last two members
// have defaults, so a row may stop after err_holds; an empty list of pieces asks nothing of that
// stream.
struct BadInput {
  const char* name;
  std::vector<File> files;
  // Pieces of standard output and standard error, in order.
  std::vector<std::string> out_holds;
  std::vector<std::string> err_holds;
  // The scale afterwards; every row also checks that the seeded records are still there.
  std::function<void(const json& memory)> check = [](const json&) {};
  // Added to the loader's environment.
  std::map<std::string, std::string> env = {};
};

// The pointer leads into the given memory, so it is good only as long as that object lives and
// stays unchanged; null means that the scale has no such PLU.
const json* Plu(const json& memory, int number) {
  for (const json& plu : memory.at("plus")) {
    if (plu.at("number") == number) return &plu;
  }
  return nullptr;
}

// The number of PLUs is left open because many rows add some, and the label format is only
// counted, since a label drill may replace its layout. A failed ASSERT leaves this function alone;
// RunRow still goes on to the row's own check.
void CheckSeedKept(const json& memory) {
  for (int plu : {1, 2, 3}) {
    const json* record = Plu(memory, plu);
    ASSERT_NE(record, nullptr) << plu;
    EXPECT_EQ(record->at("name")[0], "Старый " + std::to_string(plu));
  }
  ASSERT_EQ(memory.at("label_formats").size(), 1u);
  EXPECT_EQ(memory.at("texts").size(), 1u);
  EXPECT_EQ(memory.at("totals").size(), 1u) << "the totals were never cleared";
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << piece << "\nin:\n"
                                        << text.substr(0, 4000);
    // The next search starts behind this piece: in "abc", "b" and then "a" fails, since "a" is
    // sought from index 2. A missing piece does not move the position, so the later ones are still
    // tested and reported.
    if (found != std::string::npos) at = found + piece.size();
  }
}

// Each row gets a scale and a folder of its own, so no row sees what another left. The scale
// serves first because the run needs its port, and its memory is read after the run and the stop.
void RunRow(const BadInput& row) {
  SCOPED_TRACE(row.name);
  DrillScale scale(SeedJson());
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  TempDir dir;
  for (const File& file : row.files) {
    if (file.folder) {
      ASSERT_EQ(::mkdir(dir.File(file.name).c_str(), 0755), 0);
    } else if (file.fifo) {
      ASSERT_EQ(::mkfifo(dir.File(file.name).c_str(), 0644), 0);
    } else {
      dir.Write(file.name, file.bytes);
    }
  }
  const ProcessResult run = RunVelkCons(dir.path(), scale.port_text(), row.env);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);
  ExpectInOrder(run.out, row.out_holds);
  ExpectInOrder(run.err, row.err_holds);
  scale.Stop();
  const json memory = scale.Memory();
  CheckSeedKept(memory);
  row.check(memory);
}

// Standard output of a run in which every section is off.
constexpr char kAllOffOut[] =
    "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\nPluReport section has started...\n"
    "PrintLabel section has started...\nPLUData section has started...\n"
    "Ingredient section has started...\nVelkCons.exe - end\n";

// PluLine(7, "Bread") gives "7;Bread;1.00;0;-1;" and a line end. The name goes in byte for byte,
// so a row can pass bytes that are not UTF-8.
std::string PluLine(int number, std::string_view name) {
  return std::to_string(number) + ";" + std::string(name) + ";1.00;0;-1;\r\n";
}

TEST(BadInputDrill, Configuration) {
  std::string many_lines = "[Reports]\r\n";
  // These keys stand before the PLU section, so PLU 7 reaches the scale only if the reading gets
  // past all 100,000 of them.
  for (int i = 0; i < 100000; ++i) many_lines += "Key" + std::to_string(i) + "=Value\r\n";
  many_lines += kPluConfig;
  // The byte order mark of little-endian UTF-16. The loop keeps to it by writing the low byte
  // first: "[" becomes 5B 00 and the lone surrogate D800 becomes 00 D8.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : u"[PLU_Data]\r\nDoIt=Yes\r\nPluFile=\xD800x.txt\r\n") {
    if (c == 0) break;
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  // The text with NUL bytes carries its length, 34, because a string made from a plain literal
  // would stop at the first NUL. In the UTF-8 row the section stays off for two reasons: bad bytes
  // spoil the first header, and a bad byte before Yes spoils the value under the second. In the
  // surrogate row "PLU file is absent" shows that the section was switched on and only the file
  // name led nowhere.
  const BadInput rows[] = {
      {"binary garbage", {{"VelkCons.ini", Garbage(64 * 1024, 1)}}, {kAllOffOut}, {}},
      {"NUL bytes end the value they are in",
       {{"VelkCons.ini", std::string("\0\0\r\n[PLU_Data]\r\nDoIt=Yes\0ignored\r\n", 34)},
        {"plufile.txt", PluLine(7, "Bread")}},
       {"PLUData section is executing...\nPluData section end\nIngredient section has started"},
       {},
       [](const json& memory) { EXPECT_NE(Plu(memory, 7), nullptr); }},
      {"a line of 1 MiB gives its first 99 characters",
       {{"VelkCons.ini",
         "[PLU_Data]\r\nLabel Format=" + std::string(kMiB, '7') + "\r\nDoIt=Yes\r\n"},
        {"plufile.txt", PluLine(7, "Bread")}},
       {"PLUData section is executing...\nIncorrect label format\nIngredient section"},
       {},
       [](const json& memory) { EXPECT_EQ(Plu(memory, 7), nullptr); }},
      {"invalid UTF-8 after a UTF-8 byte order mark",
       {{"VelkCons.ini",
         "\xEF\xBB\xBF[PLU_Data\xC0\xFF]\r\nDoIt=Yes\r\n[PLU_Data]\r\nDoIt=\xF8Yes\r\n"}},
       {kAllOffOut},
       {}},
      {"a lone surrogate in a UTF-16 file",
       {{"VelkCons.ini", utf16}},
       {"PLUData section is executing...\nPLU file is absent\nIngredient section"},
       {}},
      {"100,000 lines",
       {{"VelkCons.ini", many_lines}, {"plufile.txt", PluLine(7, "Bread")}},
       {"PLUData section is executing...\nPluData section end\n"},
       {},
       [](const json& memory) { EXPECT_NE(Plu(memory, 7), nullptr); }},
      {"a folder", {Folder("VelkCons.ini")}, {kAllOffOut}, {}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

// kPluConfig stops on errors, yet a bad line does not cut the section short: the lines after it
// are still written, and the error shows at the end of the run. The upper limit is tested on both
// sides, 2147483647 accepted and 2147483648 refused; -2147483649 is one below the range.
TEST(BadInputDrill, PluFile) {
  const std::string long_name(kMiB, 'N');
  const BadInput rows[] = {
      {"binary garbage",
       {{"VelkCons.ini", kPluConfig}, {"plufile.txt", Garbage(64 * 1024, 2)}},
       {"PLUData section is executing...\nPluData section end\nVelkCons.exe - error\n"},
       {"plufile.txt line 1: field 1 (PLU number) is not a 32-bit integer: \""},
       [](const json& memory) { EXPECT_EQ(memory.at("plus").size(), 3u); }},
      {"NUL bytes are characters of their field",
       {{"VelkCons.ini", kPluConfig},
        {"plufile.txt",
         std::string("7\0;Bad;1.00;0;-1;\r\n", 19) + std::string("8;Br\0ad;1.00;0;-1;\r\n", 20)}},
       {"PluData section end\nVelkCons.exe - error\n"},
       {"plufile.txt line 1: field 1 (PLU number) is not a 32-bit integer: \"7\\x00\"; line "
        "skipped\n"},
       [](const json& memory) {
         // Here a NUL is part of the field, unlike in the configuration: "7" with a NUL is no
         // integer, so the line is skipped, while in a name the NUL is kept.
         EXPECT_EQ(Plu(memory, 7), nullptr);
         ASSERT_NE(Plu(memory, 8), nullptr);
         EXPECT_EQ(Plu(memory, 8)->at("name")[0], std::string("Br\0ad", 5));
       }},
      {"a line of 1 MiB is read in pieces and the next line still counts",
       {{"VelkCons.ini", kPluConfig},
        {"plufile.txt", "9;" + long_name + ";1.00;0;-1;\r\n" + PluLine(10, "Ten")}},
       {"PluData section end\nVelkCons.exe - error\n"},
       {"plufile.txt line 1: field 4 (weighed flag) is not a 32-bit integer: \"\"; line skipped\n",
        "plufile.txt line 1: field 1 (PLU number) is not a 32-bit integer: \"NNN"},
       [](const json& memory) {
         // The long line is reported twice under the number 1: its first piece has no field 4, and
         // a later piece starts with N where the PLU number belongs. So PLU 9 is not written, but
         // PLU 10 on the next line is.
         EXPECT_EQ(Plu(memory, 9), nullptr);
         EXPECT_NE(Plu(memory, 10), nullptr);
       }},
      {"bytes that no code page assigns",
       {{"VelkCons.ini", kPluConfig}, {"plufile.txt", PluLine(11, "\x98\xFF\x81\x7F")}},
       {"PluData section end\nIngredient section has started...\nVelkCons.exe - end\n"},
       {},
       [](const json& memory) {
         ASSERT_NE(Plu(memory, 11), nullptr);
         // 0x98 has no character in Windows-1251. The expected name comes from the program's own
         // conversion, so the row asks that the bytes pass through without an error, not for
         // certain characters.
         EXPECT_EQ(Plu(memory, 11)->at("name")[0], Cp1251ToUtf8("\x98\xFF\x81\x7F"));
       }},
      {"PLU numbers beyond the integer range",
       {{"VelkCons.ini", kPluConfig},
        {"plufile.txt", PluLine(2147483647, "Max") + "2147483648;Big;1.00;0;-1;\r\n" +
                            "-2147483649;Small;1.00;0;-1;\r\n" +
                            "99999999999999999999;Huge;1.00;0;-1;\r\n"}},
       {"PluData section end\nVelkCons.exe - error\n"},
       {"plufile.txt line 2: field 1 (PLU number) is not a 32-bit integer: \"2147483648\"",
        "plufile.txt line 3: field 1 (PLU number) is not a 32-bit integer: \"-2147483649\"",
        "plufile.txt line 4: field 1 (PLU number) is not a 32-bit integer: "
        "\"99999999999999999999\""},
       [](const json& memory) { EXPECT_NE(Plu(memory, 2147483647), nullptr); }},
      {"a folder",
       {{"VelkCons.ini", kPluConfig}, Folder("plufile.txt")},
       {"PLUData section is executing...\nPLU file is absent\nVelkCons.exe - error\n"},
       {}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

TEST(BadInputDrill, IngredientFile) {
  const BadInput rows[] = {
      {"binary garbage",
       {{"VelkCons.ini", kIngredientConfig}, {"Ingred.txt", Garbage(64 * 1024, 3)}},
       {"Ingredient section is executing...\nIngredient section end\nVelkCons.exe - error\n"},
       {"Ingred.txt line 1: field 1 (PLU number) is not a 32-bit integer: \""},
       [](const json& memory) {
         for (int plu : {1, 2, 3}) EXPECT_EQ(Plu(memory, plu)->at("ingredient"), json::array());
       }},
      {"a line of 1 MiB",
       {{"VelkCons.ini", kIngredientConfig},
        {"Ingred.txt", "1;0;" + std::string(kMiB, 'S') + ";\r\n2;0;Flour;\r\n"}},
       {"Ingredient section end\nVelkCons.exe - error\n"},
       {"Ingred.txt line 1: field 1 (PLU number) is not a 32-bit integer: \"SSS"},
       [](const json& memory) {
         // The first piece holds no delimiter after the text: PLU 1 keeps no ingredient line.
         EXPECT_EQ(Plu(memory, 1)->at("ingredient"), json::array());
         EXPECT_EQ(Plu(memory, 2)->at("ingredient"), json({"Flour"}));
       }},
      {"NUL bytes and unassigned bytes in the text",
       {{"VelkCons.ini", kIngredientConfig},
        {"Ingred.txt", std::string("3;0;Salt\0\x98;\r\n", 13)}},
       {"Ingredient section end\nVelkCons.exe - end\n"},
       {},
       [](const json& memory) {
         EXPECT_EQ(Plu(memory, 3)->at("ingredient"),
                   json({Cp1251ToUtf8(std::string("Salt\0\x98", 6))}));
       }},
      {"PLU numbers and size codes beyond the integer range",
       {{"VelkCons.ini", kIngredientConfig},
        {"Ingred.txt", "4294967297;0;Salt;\r\n1;2147483648;Salt;\r\n2;0;Flour;\r\n"}},
       {"Ingredient section end\nVelkCons.exe - error\n"},
       {"Ingred.txt line 1: field 1 (PLU number) is not a 32-bit integer: \"4294967297\"",
        "Ingred.txt line 2: field 2 (size code) is not a 32-bit integer: \"2147483648\""},
       [](const json& memory) {
         // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits, so a PLU 1 without
         // ingredients shows that it was refused and not cut. The second line fails at its size
         // code, 2^31.
         EXPECT_EQ(Plu(memory, 1)->at("ingredient"), json::array());
         EXPECT_EQ(Plu(memory, 2)->at("ingredient"), json({"Flour"}));
       }},
      {"a folder",
       {{"VelkCons.ini", kIngredientConfig}, Folder("Ingred.txt")},
       {"Ingredient section is executing...\nPLU file is absent\nVelkCons.exe - error\n"},
       {}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

// The layout the scale holds for label 17 after the run.
std::vector<int> Layout(const json& memory) {
  return memory.at("label_formats")[0].at("layout").get<std::vector<int>>();
}

TEST(BadInputDrill, LabelFiles) {
  const std::vector<int> seeded = {17, 1118, 464, 320, 1, 7};
  auto layout_kept = [seeded](const json& memory) {
    const std::vector<int> layout = Layout(memory);
    // The layout read back is longer than the six values of SeedJson, so only the first six are
    // compared.
    EXPECT_EQ(std::vector<int>(layout.begin(), layout.begin() + 6), seeded);
  };
  const BadInput rows[] = {
      {"binary garbage for the label format file",
       {{"VelkCons.ini", kLabelConfig}, {"Label.lbl", Garbage(64 * 1024, 4)}},
       {"PrintLabel section is executing...\nVelkCons.exe - error\n"},
       {"Некорректное обозначение этикетки. Ошибка!"},
       layout_kept},
      {"an element value that no integer starts",
       {{"VelkCons.ini", kLabelConfig},
        {"Label.lbl", std::string(kLabelHead) + "Price=\xFF\xFE\x98\r\n"},
        {"Label.dat", kLabelData}},
       {"PrintLabel section is executing...\nVelkCons.exe - error\n"},
       {"Price -  Ошибка! Неверные данные в файле формата этикетки! Завершение приложения!"},
       layout_kept},
      {"a NUL byte ends an element value, a line of 1 MiB gives 99 characters",
       {{"VelkCons.ini", kLabelConfig},
        {"Label.lbl", std::string(kLabelHead) + std::string("No=1,2\0,3\r\n", 11) +
                          "Price=" + std::string(kMiB, '9') + "\r\n"},
        {"Label.dat", kLabelData}},
       {"PrintLabel section end\n"},
       {},
       [](const json& memory) {
         const std::vector<int> layout = Layout(memory);
         // Elements 5 to 9 come from No: "1,2" is read, the NUL ends the value, so the 3 is lost
         // and the rest are 0. Element 10 is Price, whose nines are far too large and give the
         // greatest 32-bit integer. The zeros after it are values the file does not give.
         EXPECT_EQ(std::vector<int>(layout.begin() + 5, layout.begin() + 15),
                   (std::vector<int>{1, 2, 0, 0, 0, 2147483647, 0, 0, 0, 0}));
       }},
      {"a folder for the label format file",
       {{"VelkCons.ini", kLabelConfig}, Folder("Label.lbl")},
       {"PrintLabel section is executing...\nLabel file is absent\nVelkCons.exe - error\n"},
       {},
       layout_kept},
      {"a folder for the label data file",
       {{"VelkCons.ini", kLabelConfig},
        {"Label.lbl", std::string(kLabelHead) + "No=5,5,5,5,5\r\n"},
        Folder("Label.dat")},
       {"PrintLabel section is executing...\nLabel data file is absent\nVelkCons.exe - error\n"},
       {}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

TEST(BadInputDrill, ReportFile) {
  // A folder in place of the PLU file counts as an absent file; for the report, which the run
  // writes, a folder is a failure to open.
  const BadInput rows[] = {
      {"a folder for the report file",
       {{"VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n"}, Folder("plureport.txt")},
       {"PluReport section is executing...\nVelkCons.exe - error\n"},
       {"Could not open file.\n"}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

// Nothing but a regular file is read or written: a FIFO would block the loader for ever, and a
// device would give endless bytes or swallow the report.
TEST(BadInputDrill, FifosAndDevices) {
  if (VelkConsRunsUnderWine()) GTEST_SKIP() << "FIFOs and /dev exist only on POSIX systems";
  std::string zero_device = "PluFile=";
  // Twenty steps up reach the root from a folder up to that deep, and further steps at the root
  // stay there, so the path ends at /dev/zero wherever the scratch folder is. The text is appended
  // to kPluConfig, whose only section is the PLU one, so the key falls into it.
  for (int i = 0; i < 20; ++i) zero_device += "..\\";
  zero_device += "dev\\zero\r\n";
  // A FIFO or device is not "absent" like a folder: the run names it and says why. The messages
  // are matched from the slash on because the path of the scratch folder stands before it. The
  // trace file is the exception: when it cannot be opened, the run goes on, writes PLU 7 and ends
  // without an error.
  const BadInput rows[] = {
      {"a FIFO as the PLU file",
       {{"VelkCons.ini", kPluConfig}, Fifo("plufile.txt")},
       {"PLUData section is executing...\nVelkCons.exe - error\n"},
       {"Could not open file.\n", "/plufile.txt: not a regular file\n"}},
      {"a FIFO as the ingredient file",
       {{"VelkCons.ini", kIngredientConfig}, Fifo("Ingred.txt")},
       {"Ingredient section is executing...\nVelkCons.exe - error\n"},
       {"Could not open file.\n", "/Ingred.txt: not a regular file\n"}},
      {"a FIFO as the report file",
       {{"VelkCons.ini", "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n"}, Fifo("plureport.txt")},
       {"PluReport section is executing...\nVelkCons.exe - error\n"},
       {"Could not open file.\n", "/plureport.txt: not a regular file\n"}},
      {"the zero device as the PLU file",
       {{"VelkCons.ini", kPluConfig + zero_device}},
       {"PLUData section is executing...\nVelkCons.exe - error\n"},
       {"Could not open file.\n", "/dev/zero: not a regular file\n"}},
      {"a FIFO as the trace file",
       {{"VelkCons.ini", kPluConfig}, {"plufile.txt", PluLine(7, "Bread")}, Fifo("trace.fifo")},
       {"PLUData section is executing...\nPluData section end\n", "VelkCons.exe - end\n"},
       {"VelkSM: cannot open trace file trace.fifo: not a regular file\n"},
       [](const json& memory) { EXPECT_NE(Plu(memory, 7), nullptr); },
       {{"VELKSM_TRACE", "trace.fifo"}}},
  };
  for (const BadInput& row : rows) RunRow(row);
}

}  // namespace
}  // namespace velk
