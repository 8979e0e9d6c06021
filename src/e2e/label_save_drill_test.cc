// Save drills: reading a label format back from the scale into label files that cannot be saved.
// The section must fail with the file named, and the old files must stay exactly as they were:
// a save is all or nothing, and nothing half-written or temporary is left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/drill_scale.h"
#include "testing/immutable_file.h"
#include "testing/test_support.h"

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

std::vector<std::string> FolderEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Row {
  const char* name;
  // Makes the save impossible; false when this system cannot (the row is then skipped).
  std::function<bool(const TempDir&)> lock;
  std::string label_data;
  std::string err_starts;
  // The label format file was saved before the label data file failed.
  bool label_file_saved;
};

TEST(LabelSaveDrill, FilesThatCannotBeSavedStayWhole) {
  const std::string huge_data = std::string(kDataFile) + std::string((size_t{64} << 20) + 1, ';');
  const Row rows[] = {
      {"read-only label format file",
       [](const TempDir& dir) { return ::chmod(dir.File("Label.lbl").c_str(), 0444) == 0; },
       kDataFile, "Label file not saved: ", false},
      {"read-only label data file",
       [](const TempDir& dir) { return ::chmod(dir.File("Label.dat").c_str(), 0444) == 0; },
       kDataFile, "Label data file not saved: ", true},
      {"label data file larger than a profile file may be", [](const TempDir&) { return true; },
       huge_data, "Label data file not saved: ", true},
      // The temporary file of the save cannot be made: this stops the superuser too.
      {"immutable folder", [](const TempDir& dir) { return SetImmutable(dir.path(), true); },
       kDataFile, "Label file not saved: ", false},
      {"read-only folder",
       [](const TempDir& dir) {
         return ::geteuid() != 0 && ::chmod(dir.path().c_str(), 0555) == 0;
       },
       kDataFile, "Label file not saved: ", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrillScale scale(SeedJson());
    ASSERT_TRUE(scale.Serve({"--quiet"}));
    TempDir dir;
    dir.Write("VelkCons.ini", kConfig);
    dir.Write("Label.lbl", kLabelFile);
    dir.Write("Label.dat", row.label_data);
    const std::vector<std::string> entries = FolderEntries(dir);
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

    const std::string label = dir.Read("Label.lbl");
    if (row.label_file_saved) {
      EXPECT_EQ(label.rfind(std::string(kLabelFile) + "[PrintFormat]\r\nWidth=464\r\n", 0), 0u);
    } else {
      EXPECT_EQ(label, kLabelFile);
    }
    EXPECT_TRUE(dir.Read("Label.dat") == row.label_data) << "the label data file changed";
    EXPECT_EQ(FolderEntries(dir), entries) << "a temporary file was left behind";
    scale.Stop();
  }
}

}  // namespace
}  // namespace velk
