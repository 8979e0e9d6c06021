// The English lines on standard error that name the cause of what went wrong or was left
// unread, from the real VelkCons binary: one table, each row a run with its files and its scale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

// What stands behind the port that VelkCons is given.
enum class Scale {
  kSimulator,  // a simulator with PLU 12 in its memory
  kNobody,     // a port nobody listens on
  kSilent,     // a port that takes the connection and never answers
};

// One case of the table. The test compares the whole of standard error with err, so a line that is
// added, dropped or reworded there breaks the row.
struct Row {
  const char* name;
  std::string config;  // VelkCons.ini; none when empty
  // Called with the row's own folder once VelkCons.ini is in it and before the scale starts. The
  // test calls it unconditionally, and an empty std::function would throw, so a row that needs no
  // files passes a lambda that does nothing.
  std::function<void(const TempDir&)> files;
  Scale scale;
  // Extra arguments for the simulator, such as its faults. They are read only for
  // Scale::kSimulator; a row with another scale leaves them empty.
  std::vector<std::string> simulator_args;
  // Standard error, with "DIR" for the working folder and "PORT" for the scale's port.
  std::string err;
  // A FIFO: only POSIX systems have them.
  bool posix_only = false;
};

// Works on its own copy of text, from left to right, and returns it unchanged when from does not
// occur. An empty from would match at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    // The search goes on behind the text just put in. Otherwise a replacement that contains from,
    // such as a folder path with "DIR/" in it, would be replaced again and again.
    pos += to.size();
  }
  return text;
}

// The connection-failure box, as standard error shows it.
const std::string kNoScaleBox = std::string(72, '=') +
                                "\nVelkCons\nОшибка! Невозможно подключиться к весам! Завершение "
                                "приложения!\n" +
                                std::string(72, '=') + "\n";

void Write(const TempDir& dir, const char* name, const std::string& bytes) {
  dir.Write(name, bytes);
}

// Each row gets a new folder, its files, its scale and one run of the binary, then the expected
// text has its placeholders filled in and is compared. A failed ASSERT ends the whole table, while
// a failed EXPECT lets the later rows run.
TEST(StderrLines, EachNamesItsCause) {
  // None of these three settings names a data file, so the rows meet the default names
  // plufile.txt, Ingred.txt and Label.lbl. Each ends inside its section with a line end, so a row
  // can append a key, as the PluFile=data and Verify=Yes rows do.
  const std::string plu_data = "[PLU_Data]\r\nDoIt=Yes\r\n";
  const std::string ingredients = "[PLU_Data]\r\nIngredients=Yes\r\n";
  const std::string label = "[LabelFormat]\r\nDoIt=Yes\r\n";
  // The five fields take 18 characters and the x's 200, 218 in all. The first 199 hold every field
  // and 181 x's, so PLU 7 is written; the 19 x's left over are read as a second line with no
  // delimiter, whose PLU number is empty. That gives 2 lines read, 1 written and 1 skipped, both
  // under line number 1.
  const std::string lines_199 = "7;Bread;1.00;0;-1;" + std::string(200, 'x') + "\r\n";
  const Row rows[] = {
      {"PLU file absent",
       plu_data,
       [](const TempDir&) {},
       Scale::kSimulator,
       {},
       "DIR/plufile.txt: No such file or directory\n"
       "PLUData: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n"},
      {"ingredient file absent (its line says PLU file)",
       ingredients,
       [](const TempDir&) {},
       Scale::kSimulator,
       {},
       "DIR/Ingred.txt: No such file or directory\n"
       "Ingredient: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n"},
      {"PLU file that is a folder",
       plu_data + "PluFile=data\r\n",
       [](const TempDir& dir) { ::mkdir(dir.File("data").c_str(), 0755); },
       Scale::kSimulator,
       {},
       "DIR/data: a folder, not a file\n"
       "PLUData: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n"},
      {"PLU file that cannot be opened",
       plu_data,
       [](const TempDir& dir) { ::mkfifo(dir.File("plufile.txt").c_str(), 0644); },
       Scale::kSimulator,
       {},
       "Could not open file.\nDIR/plufile.txt: not a regular file\n"
       "PLUData: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n",
       true},
      {"label file absent",
       label,
       [](const TempDir&) {},
       Scale::kSimulator,
       {},
       "DIR/Label.lbl: No such file or directory\n"
       "PrintLabel: the label format file names the label: [Scale] NumberLabel=17 (the label's "
       "number) and Operation=Read or Write (or [LabelFormat] Operation in VelkCons.ini); for a "
       "Read these two lines will do, and the label data file must exist too, empty or not\n"
       "PrintLabel: no label moved; the section failed\n"},
      {"label data file absent",
       label,
       [](const TempDir& dir) {
         // The label number and the operation are both given, so the run gets past the checks on
         // the label format file and reaches the absent Label.dat. The expected summary shows that
         // the layout has been moved by then.
         Write(dir, "Label.lbl", "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n");
       },
       Scale::kSimulator,
       {},
       "DIR/Label.dat: No such file or directory\n"
       "PrintLabel: the label data file must exist, empty or not: a Read writes the 20 texts "
       "into it (and the shop name when its [ShopName] has DoIt=Yes); a Write sends its texts "
       "only with [TextData] DoIt=Yes and its shop name only with [ShopName] DoIt=Yes\n"
       "PrintLabel: Write of label 17: layout moved, 0 texts moved, shop name not moved; the "
       "section failed\n"},
      {"a short line ends the data before further lines",
       plu_data,
       [](const TempDir& dir) {
         Write(dir, "plufile.txt", "7;A;1.00;0;-1;\r\n\r\n8;B;1.00;0;-1;\r\n\r\n9;C;1.00;0;-1;");
       },
       Scale::kSimulator,
       {},
       "plufile.txt line 2 ends the data; 2 further lines are not loaded\n"
       "PLUData: 1 line read, 1 record written, 0 failed, 0 skipped\n"},
      {"a line longer than 199 characters",
       plu_data,
       [lines_199](const TempDir& dir) { Write(dir, "plufile.txt", lines_199); },
       Scale::kSimulator,
       {},
       "plufile.txt line 1 is longer than 199 characters; the rest is read as a line of its own\n"
       "plufile.txt line 1: field 1 (PLU number) is not a 32-bit integer: \"\"; line "
       "skipped\n"
       "PLUData: 2 lines read, 1 record written, 0 failed, 1 skipped (line 1); the section "
       "failed\n"},
      {"an ingredient text without its closing delimiter",
       ingredients,
       [](const TempDir& dir) { Write(dir, "Ingred.txt", "12;0;Salt, pepper\r\n"); },
       Scale::kSimulator,
       {},
       "Ingred.txt line 1: the ingredient text has no closing \";\"; PLU 12 gets no ingredient "
       "lines\n"
       "Ingredient: 1 line read, 1 record written, 0 failed, 0 skipped\n"},
      {"link statuses named",
       plu_data,
       [](const TempDir& dir) {
         // Three records are needed to tell the two failures apart: PLU 8 meets the drop itself
         // (result -102), and PLU 9 finds the connection already closed (result -100).
         Write(dir, "plufile.txt", "7;A;1.00;0;-1;\r\n8;B;1.00;0;-1;\r\n9;C;1.00;0;-1;\r\n");
       },
       // The handshake, PLU 7, then the connection drops at PLU 8.
       Scale::kSimulator,
       {"--fault", "drop=3"},
       "plufile.txt line 2: writing PLU 8 into the scale failed (status 0x80040212, result -102: "
       "connection lost: the scale closed the connection)\n"
       "plufile.txt line 3: writing PLU 9 into the scale failed (status 0x80040210, result -100: "
       "not connected: the connection was closed by an earlier failure: the scale closed the "
       "connection)\n"
       "PLUData: 3 lines read, 1 record written, 2 failed (lines 2, 3), 0 skipped; the section "
       "failed\n"},
      {"a write the scale refuses",
       plu_data,
       [](const TempDir& dir) { Write(dir, "plufile.txt", "7;A;1.00;0;-1;\r\n"); },
       Scale::kSimulator,
       {"--fault", "WritePLU:7=-1"},
       "plufile.txt line 1: writing PLU 7 into the scale failed (status 0x00000000, result -1: "
       "refused by the scale)\n"
       "PLUData: 1 line read, 0 records written, 1 failed (line 1), 0 skipped; the section "
       "failed\n"},
      {"a PLU file written as UTF-8",
       plu_data,
       [](const TempDir& dir) {
         Write(dir, "plufile.txt", "7;Bread;1.00;0;-1;\r\n8;Сыр;2.00;1;-1;\r\n");
       },
       Scale::kSimulator,
       {},
       "plufile.txt line 2: the file is UTF-8, not the Windows-1251 the scale reads; its texts "
       "are loaded byte for byte and show on the scale as other characters\n"
       "plufile.txt: to convert it: iconv -f UTF-8 -t WINDOWS-1251 plufile.txt > "
       "plufile.txt.1251, then put that file in its place; or save it in an editor with the "
       "encoding Windows-1251 (Cyrillic)\n"
       "PLUData: 2 lines read, 2 records written, 0 failed, 0 skipped\n"},
      {"a line without its last delimiter, and a decimal comma",
       plu_data,
       [](const TempDir& dir) {
         Write(dir, "plufile.txt", "7;Bread;1.00;0;7\r\n8;Milk;45,50;0;-1;\r\n");
       },
       Scale::kSimulator,
       {},
       "plufile.txt line 1: field 5 (used-by date) is not a 32-bit integer: \"\"; line skipped\n"
       "plufile.txt line 1: the line ends in \"7\" without the delimiter \";\" after it: every "
       "field ends with one, the last one too\n"
       "plufile.txt line 2: unit price \"45,50\" has a decimal comma; it goes to the scale as "
       "typed (prices are written with a point: \"45.50\")\n"
       "PLUData: 2 lines read, 1 record written, 0 failed, 1 skipped (line 1); the section "
       "failed\n"},
      {"a record that reads back other than written",
       plu_data + "Verify=Yes\r\n",
       [](const TempDir& dir) { Write(dir, "plufile.txt", "7;Bread;1.00;0;-1;\r\n"); },
       Scale::kSimulator,
       {"--fault", "Alter:7=unit_price"},
       "plufile.txt line 1: PLU 7 reads back other than written: unit price: sent \"1.00\", read "
       "back \"~.00\"\n"
       "PLUData: 1 line read, 1 record written, 0 failed, 0 skipped, 1 verified, 1 mismatch; the "
       "section failed, as Verify read back other than written\n"},
      {"a folder without VelkCons.ini",
       "",
       [](const TempDir&) {},
       Scale::kSimulator,
       {},
       "VelkCons.exe: no VelkCons.ini in DIR; every section is off.\n"},
      {"connection refused",
       plu_data,
       [](const TempDir&) {},
       Scale::kNobody,
       {},
       "VelkCons.exe: cannot connect to the scale at 127.0.0.1:PORT: connect: Connection "
       "refused\n" +
           kNoScaleBox},
      {"no answer",
       plu_data,
       [](const TempDir&) {},
       Scale::kSilent,
       {},
       "VelkCons.exe: cannot connect to the scale at 127.0.0.1:PORT: no answer within 300 ms\n" +
           kNoScaleBox},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Leaves the row before its folder or simulator is made, as a FIFO cannot be relied on when
    // the binary runs under Wine.
    if (row.posix_only && VelkConsRunsUnderWine()) continue;
    // Declared before the simulator and so destroyed after it: the folder holds the database the
    // simulator works on.
    TempDir dir;
    // An empty config means no file at all, not an empty file; the row about the missing
    // VelkCons.ini depends on that.
    if (!row.config.empty()) dir.Write("VelkCons.ini", row.config);
    row.files(dir);
    std::unique_ptr<SimulatorProcess> simulator;
    // Lives to the end of the row, so the port of a kSilent row stays open during the whole run.
    TcpListener listener;
    std::string port;
    std::string error;
    if (row.scale == Scale::kSimulator) {
      // PLU 12 is the record that the ingredient rows address. PLU 7, 8 and 9 are not seeded and
      // come only from the rows' own files.
      dir.Write("seed.json", R"({"plus": [{"number": 12, "name": ["Соль", "", ""]}]})");
      // Must finish before the simulator starts on the same database. The bare names sim.db and
      // seed.json are found because the command runs in the row's folder.
      ASSERT_EQ(
          RunProcess({VELKSCALE_BINARY, "load", "--db", "sim.db", "seed.json"}, {}, dir.path())
              .status,
          0);
      // The message is kept so that the assertion below can show why there is no simulator.
      error =
          SimulatorProcess::Start({dir.File("sim.db"), row.simulator_args}, &simulator).Message();
      ASSERT_NE(simulator, nullptr) << error;
      port = simulator->port_text();
    } else {
      // Port 0 lets the system pick a free port. Nothing here accepts a connection, but the system
      // completes it from the listening queue, so in a kSilent row VelkCons connects and then
      // waits out its 300 ms.
      ASSERT_TRUE(listener.Listen("127.0.0.1", 0).ok());
      port = std::to_string(listener.port());
      // The number has been read already; closing the listener now makes a connection to it fail
      // as refused.
      if (row.scale == Scale::kNobody) listener.Close();
    }
    // One write at a time: the link statuses of the writes after a dropped one are then fixed.
    const ProcessResult run = RunProcess(
        VelkConsCommand({"127.0.0.1"}),
        {{"VELKSM_PORT", port}, {"VELKSM_TIMEOUT_MS", "300"}, {"VELKSM_WINDOW", "1"}}, dir.path());
    // Holds for the failing rows too: a failed section or an unreachable scale does not change the
    // exit status, so the cause has to be read from standard error.
    EXPECT_EQ(run.status, 0);
    // The slash is converted together with the path, so the separator also comes out as VelkCons
    // prints it.
    std::string err = Replace(row.err, "DIR/", PathSeenByVelkCons(dir.path() + "/"));
    // Covers the folder named without a file after it, as in "no VelkCons.ini in DIR; every
    // section is off". A DIR followed by anything but a slash or a semicolon stays as it is.
    err = Replace(err, "DIR;", PathSeenByVelkCons(dir.path()) + ";");
    EXPECT_EQ(run.err, Replace(err, "PORT", port));
  }
}

}  // namespace
}  // namespace velk
