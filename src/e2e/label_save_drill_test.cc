// Save drills: reading a label format back from the scale into label files that cannot be saved,
// or a run killed in the middle of it. The section must fail with the file named, and the old
// files must stay exactly as they were: the two files are saved together at the end, all or
// nothing, and nothing half-written or temporary is left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "testing/e2e/drill_scale.h"
#include "testing/e2e/immutable_flag.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using nlohmann::json;

constexpr char kConfig[] = "[LabelFormat]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
constexpr char kLabelFile[] = "; 58x40\r\n[Scale]\r\nNumberLabel=17\r\nOperation=Read\r\n";
constexpr char kDataFile[] = "[TextData]\r\nText0=old\r\n[ShopName]\r\nDoIt=Yes\r\n";

std::string SeedJson() {
  json seed;
  seed["label_formats"].push_back({{"number", 17}, {"layout", {17, 1118, 464, 320, 1, 7}}});
  for (int n = 1; n <= 20; ++n) {
    seed["texts"].push_back({{"number", n}, {"text", "Текст " + std::to_string(n)}});
  }
  seed["shop_names"].push_back({{"number", 1}, {"name", {"Магазин", "", ""}}});
  return seed.dump();
}

// Gives the folder back its flag and write permission before it is removed.
class FolderRestorer {
 public:
  explicit FolderRestorer(std::string path) : path_(std::move(path)) {}
  ~FolderRestorer() {
    SetImmutable(path_, false);
    ::chmod(path_.c_str(), 0755);
  }

 private:
  std::string path_;
};

struct Row {
  const char* name;
  // Makes the save impossible; false when this system cannot (the row is then skipped).
  std::function<bool(const TempDir&)> lock;
  std::string label_data;
  std::string err_starts;
};

TEST(LabelSaveDrill, FilesThatCannotBeSavedStayWhole) {
  const std::string huge_data = std::string(kDataFile) + std::string((size_t{64} << 20) + 1, ';');
  const Row rows[] = {
      {"read-only label format file",
       [](const TempDir& dir) { return ::chmod(dir.File("Label.lbl").c_str(), 0444) == 0; },
       kDataFile, "Label file not saved: "},
      {"read-only label data file",
       [](const TempDir& dir) { return ::chmod(dir.File("Label.dat").c_str(), 0444) == 0; },
       kDataFile, "Label data file not saved: "},
      {"label data file larger than a profile file may be", [](const TempDir&) { return true; },
       huge_data, "Label data file not saved: "},
      // The temporary file of the save cannot be made: this stops the superuser too.
      {"immutable folder", [](const TempDir& dir) { return SetImmutable(dir.path(), true); },
       kDataFile, "Label file not saved: "},
      {"read-only folder",
       [](const TempDir& dir) {
         return ::geteuid() != 0 && ::chmod(dir.path().c_str(), 0555) == 0;
       },
       kDataFile, "Label file not saved: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrillScale scale(SeedJson());
    ASSERT_TRUE(scale.Serve({"--quiet"}));
    TempDir dir;
    dir.Write("VelkCons.ini", kConfig);
    dir.Write("Label.lbl", kLabelFile);
    dir.Write("Label.dat", row.label_data);
    const std::vector<std::string> entries = dir.Entries();
    FolderRestorer restorer(dir.path());
    if (!row.lock(dir)) {
      std::printf("skipped row \"%s\": not possible here (root, or no immutable flag)\n", row.name);
      continue;
    }
    const ProcessResult run = RunVelkCons(dir.path(), scale.port_text());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(run.out.find("PrintLabel section is executing")),
              "PrintLabel section is executing...\nVelkCons.exe - error\n");
    EXPECT_EQ(run.err.rfind(row.err_starts, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(PathSeenByVelkCons(dir.path())), std::string::npos)
        << "names the file: " << run.err;

    // The two files are saved together: neither changed.
    EXPECT_EQ(dir.Read("Label.lbl"), kLabelFile);
    EXPECT_TRUE(dir.Read("Label.dat") == row.label_data) << "the label data file changed";
    EXPECT_EQ(dir.Entries(), entries) << "a temporary file was left behind";
    scale.Stop();
  }
}

// Kills VelkCons (SIGKILL) while it reads the label back: after the layout, after 10 texts,
// after the last text. Neither file may change; the run that then completes saves both and removes
// the temporary files that killed runs left.
TEST(LabelSaveDrill, KilledReadChangesNeitherFile) {
  DrillScale scale(SeedJson());
  // A pause before each answer leaves time to kill between any two of them, also on a loaded
  // machine of two cores under the sanitizers (the kill after the last text races the shop name's
  // answer, then the save).
  ASSERT_TRUE(scale.Serve({"--quiet", "--fault", "delay=200"}));
  TempDir dir;
  dir.Write("VelkCons.ini", kConfig);
  dir.Write("Label.lbl", kLabelFile);
  dir.Write("Label.dat", kDataFile);
  const std::string trace = dir.File("trace.txt");
  // The scale answers every request, late: the timeout only has to outlast the pause.
  const std::map<std::string, std::string> env = {
      {"VELKSM_PORT", scale.port_text()}, {"VELKSM_TIMEOUT_MS", "5000"}, {"VELKSM_TRACE", trace}};
  struct Kill {
    const char* after;  // a trace line starting with this
    int count;          // seen this many times
  };
  // Each point is followed by another request, so the kill always comes before the save.
  for (const Kill& kill :
       {Kill{"ReadLabelFormat(", 1}, Kill{"ReadText(", 10}, Kill{"ReadText(", 20}}) {
    SCOPED_TRACE(std::string(kill.after) + std::to_string(kill.count));
    std::filesystem::remove(trace);
    const ProcessResult run =
        RunProcess(VelkConsCommand({"127.0.0.1"}), env, dir.path(), 60000, [&] {
          const std::string lines = ReadFileBytes(trace);
          int seen = 0;
          for (size_t at = lines.find(std::string("\n") + kill.after); at != std::string::npos;
               at = lines.find(std::string("\n") + kill.after, at + 1)) {
            ++seen;
          }
          if (lines.starts_with(kill.after)) ++seen;
          return seen >= kill.count;
        });
    ASSERT_TRUE(run.killed) << run.out;
    EXPECT_EQ(dir.Read("Label.lbl"), kLabelFile);
    EXPECT_EQ(dir.Read("Label.dat"), kDataFile);
  }

  // Left by a run killed while it saved.
  dir.Write(".Label.lbl.tmp.999999999", "[Scale]\r\n");
  dir.Write(".Label.dat.tmp.999999999", "[TextData]\r\n");
  std::filesystem::remove(trace);
  // Every answer still comes after the pause: the drills' short timeout would leave too little
  // room over it on a loaded machine.
  const ProcessResult run =
      RunVelkCons(dir.path(), scale.port_text(), {{"VELKSM_TIMEOUT_MS", "5000"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("PrintLabel section end\n"), std::string::npos) << run.out;
  EXPECT_EQ(
      dir.Read("Label.lbl").rfind(std::string(kLabelFile) + "[PrintFormat]\r\nWidth=464\r\n", 0),
      0u);
  EXPECT_NE(dir.Read("Label.dat").find(Utf8ToCp1251("Text0=Текст 1\r\n")), std::string::npos);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Label.dat", "Label.lbl", "VelkCons.ini"}));
  scale.Stop();
}

}  // namespace
}  // namespace velk
