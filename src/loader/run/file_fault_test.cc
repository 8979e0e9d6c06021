// Whole runs over an in-memory file system whose files fail as real ones do: files that cannot
// be read, things other than files at a file's path. These run the same for every user, root
// included, where permission bits would not stop the superuser.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "loader/run/run_driver.h"
#include "platform/paths.h"
#include "testing/loader/section_harness.h"
#include "testing/platform/fake_file_system.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

// The run's working folder, given both to the fake file system and to DriverEnvironment, so that
// the paths At() builds are those the run opens.
constexpr char kWork[] = "/work";
// RunWith checks that the output begins with this text and cuts it off, so the expected outputs
// below start after it.
constexpr char kBanner[] = "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n";
// What a run prints when no section is switched on: each section says that it started, none says
// that it is executing, and the last line is "end" and not "error".
constexpr char kAllOffOut[] =
    "PluReport section has started...\nPrintLabel section has started...\n"
    "PLUData section has started...\nIngredient section has started...\nVelkCons.exe - end\n";
// With Errors=Stop the run ends at the section that failed, so the expected output has no
// "started" line for the sections after it.
constexpr char kPluConfig[] = "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
// The Ingredient switch also lives in [PLU_Data]. DoIt is left out, so PLUData only says that it
// started and Ingredient is the section that fails.
constexpr char kIngredientConfig[] = "[PLU_Data]\r\nIngredients=Yes\r\nErrors=Stop\r\n";
constexpr char kLabelConfig[] = "[LabelFormat]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
// Operation=Write makes the label files the input of the run, so an unreadable Label.lbl has to
// stop it.
constexpr char kLabelHead[] = "[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n[PrintFormat]\r\n";

// What one run leaves behind for the checks: its exit status, both output streams and the texts
// shown through the prompts.
struct RunResult {
  int status = 0;
  std::string out;  // without the banner
  std::string err;
  std::vector<std::string> messages;
};

// Runs VelkCons in /work of `files` against a fake scale that must stay untouched.
RunResult RunWith(FakeFileSystem& files) {
  // The scale, the prompts and the streams live for one run, so nothing carries over from one row
  // to the next.
  FakeScale scale;
  RecordingPrompts prompts;
  std::ostringstream out;
  std::ostringstream err;
  // The members are set by position, so their order here has to follow the struct's declaration.
  DriverEnvironment env{out,
                        err,
                        prompts,
                        files,
                        kWork,
                        [&](ITVelkSM** link, std::string*) {
                          *link = &scale;
                          // The connection succeeds, so a failure seen in a test comes from its
                          // files and not from the link.
                          return Status();
                        },
                        [](const std::string&, std::string* dotted) {
                          *dotted = "127.0.0.1";
                          // The host name resolves to the loopback address without asking a name
                          // service.
                          return Status();
                        },
                        [](int) {},
                        false,
                        StandardSections()};
  RunResult run;
  run.status = RunDriver({"VelkCons", "scale"}, env);
  run.out = out.str();
  // rfind with position 0 can match only at the start, so this is a prefix test. As an EXPECT it
  // does not stop the function, and the erase below still runs when it fails.
  EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << run.out;
  // sizeof counts the terminating zero of the array, hence the minus one.
  run.out.erase(0, sizeof kBanner - 1);
  run.err = err.str();
  run.messages = prompts.messages;
  // No row may have reached the scale with a write: PLUs, label formats and texts must all still
  // be empty.
  EXPECT_TRUE(scale.plus.empty());
  EXPECT_TRUE(scale.label_formats.empty());
  EXPECT_TRUE(scale.texts.empty());
  return run;
}

// The path of `name` in the working folder, with the system's separators.
std::string At(const char* name) { return PathText(JoinWorkPath(kWork, name)); }

// The files that the superuser could still read on a real disk: here they cannot be read by
// anyone.
TEST(FileFaultTest, FilesWithoutReadPermission) {
  // `files` is what the folder holds, `unreadable` the one among them that refuses to open. The
  // other three fields are compared in full, not by prefix.
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    const char* unreadable;
    std::string out;
    std::string err;
    std::vector<std::string> messages;
  };
  // An unreadable configuration gives no error text: no switch reads Yes, and the run ends as with
  // everything off. The other rows switch on one section and take away its input, so the output
  // breaks off at that section. The label row reports through a message box, where the data files
  // give "Could not open file." on the error stream.
  const Row rows[] = {
      {"configuration",
       {{"VelkCons.ini", kPluConfig}, {"plufile.txt", "7;Bread;1.00;0;-1;\r\n"}},
       "VelkCons.ini",
       kAllOffOut,
       "",
       {}},
      {"PLU file",
       {{"VelkCons.ini", kPluConfig}, {"plufile.txt", "7;Bread;1.00;0;-1;\r\n"}},
       "plufile.txt",
       "PluReport section has started...\nPrintLabel section has started...\n"
       "PLUData section has started...\nPLUData section is executing...\nVelkCons.exe - error\n",
       "Could not open file.\n" + At("plufile.txt") +
           ": Permission denied\n"
           "PLUData: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n",
       {}},
      {"ingredient file",
       {{"VelkCons.ini", kIngredientConfig}, {"Ingred.txt", "1;0;Salt;\r\n"}},
       "Ingred.txt",
       "PluReport section has started...\nPrintLabel section has started...\n"
       "PLUData section has started...\nIngredient section has started...\n"
       "Ingredient section is executing...\nVelkCons.exe - error\n",
       "Could not open file.\n" + At("Ingred.txt") +
           ": Permission denied\n"
           "Ingredient: 0 lines read, 0 records written, 0 failed, 0 skipped; the section failed\n",
       {}},
      {"label format file",
       {{"VelkCons.ini", kLabelConfig},
        {"Label.lbl", kLabelHead},
        {"Label.dat", "[TextData]\r\nDoIt=No\r\n"}},
       "Label.lbl",
       "PluReport section has started...\nPrintLabel section has started...\n"
       "PrintLabel section is executing...\nVelkCons.exe - error\n",
       "PrintLabel: no label moved; the section failed\n",
       {"Некорректное обозначение этикетки. Ошибка!"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFileSystem files(kWork);
    for (const auto& [name, bytes] : row.files) files.AddFile(At(name), bytes);
    // The file exists and only opening it for reading fails, so the error text must carry this
    // reason and not that of a missing file.
    files.Fail(At(row.unreadable), FileOp::kOpenRead, std::errc::permission_denied);
    const RunResult run = RunWith(files);
    // A failed section does not show in the exit status; it shows in the "error" line and the
    // error stream.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.messages, row.messages);
    // The log names each operation first, so the prefixes catch every way of opening a file for
    // writing that is listed here.
    for (const std::string& operation : files.log()) {
      EXPECT_FALSE(operation.starts_with("open-write") || operation.starts_with("open-replace") ||
                   operation.starts_with("open-append"))
          << "a failed run wrote: " << operation;
    }
  }
}

// A data file whose reading breaks off loads nothing of what it cut off, and the section fails.
TEST(FileFaultTest, DataFileThatCannotBeRead) {
  // `section` is spelled as in the "section end" line, "PluData", which differs from the "PLUData"
  // of the other lines.
  for (const auto& [name, config, section] :
       {std::tuple{"plufile.txt", kPluConfig, "PluData"},
        std::tuple{"Ingred.txt", kIngredientConfig, "Ingredient"}}) {
    SCOPED_TRACE(name);
    FakeFileSystem files(kWork);
    files.AddFile(At("VelkCons.ini"), config);
    // One line serves both files: its reading fails at once, so its fields are never used.
    files.AddFile(At(name), "7;0;1;0;-1;\r\n");
    files.Fail(At(name), FileOp::kRead, std::errc::io_error);
    const RunResult run = RunWith(files);
    EXPECT_EQ(run.status, 0);
    // The section reaches its "section end" line before the run's error line, unlike a file that
    // does not open.
    EXPECT_NE(run.out.find(std::string(section) + " section end\nVelkCons.exe - error\n"),
              std::string::npos)
        << run.out;
    // Only the start of the error stream is fixed; the text that may follow is not checked.
    EXPECT_EQ(run.err.rfind(std::string(name) +
                                " line 1 cannot be read (read: Input/output error); it and the "
                                "rest of the file are not loaded\n",
                            0),
              0u)
        << run.err;
  }
}

// A FIFO, a device or a socket where a data file belongs is never read.
TEST(FileFaultTest, DataFileThatIsNoFile) {
  for (const auto& [name, config] :
       {std::pair{"plufile.txt", kPluConfig}, std::pair{"Ingred.txt", kIngredientConfig}}) {
    SCOPED_TRACE(name);
    FakeFileSystem files(kWork);
    files.AddFile(At("VelkCons.ini"), config);
    files.AddOther(At(name));
    const RunResult run = RunWith(files);
    EXPECT_EQ(run.status, 0);
    // The two lines must stand next to each other: the section stopped before it had anything to
    // say about a line of the file.
    EXPECT_NE(run.out.find("section is executing...\nVelkCons.exe - error\n"), std::string::npos)
        << run.out;
    // The first line is the same as for a refused permission; only the reason after the path
    // differs.
    EXPECT_EQ(run.err.rfind("Could not open file.\n" + At(name) + ": not a regular file\n", 0), 0u)
        << run.err;
  }
}

}  // namespace
}  // namespace velk
