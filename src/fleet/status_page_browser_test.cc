// The status page in a real browser: velkfleet makes the page of a store's kept results, headless
// Chromium loads it from the file, and what it rendered is read back (its DOM), printed (the
// number of sheets) and photographed (kept in the build tree for a person to look at).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fleet/fleet_results_fixture.h"
#include "fleet/html_text.h"
#include "testing/e2e/headless_chromium.h"
#include "testing/e2e/process.h"
#include "testing/platform/scratch_folder.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

class StatusPageInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "no Chromium in PATH nor VELK_CHROMIUM: install it with "
                      "`apt-get install chromium` (scripts/setup.sh does)";
    }
    // The nights before as dated copies of the result, tonight's as the result itself.
    for (int night = 0; night < fixture::kNights; ++night) {
      std::string name = fixture::NightStamp(night);
      name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
      dir_.Write(night + 1 == fixture::kNights ? "result.json" : "result-" + name + ".json",
                 fixture::NightResult(night));
    }
    const ProcessResult made = RunProcess(
        {VELKFLEET_BINARY, "--status-from", "result.json", "--status-page", "status.html"}, {},
        dir_.path());
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(made.err, "");
    fs::create_directories(kArtefacts);
  }

  // Chromium headless on the page with `args`, within a minute; its standard output.
  std::string Chromium(std::vector<std::string> args) {
    std::vector<std::string> argv =
        HeadlessChromium(chromium_, dir_.File("profile-" + std::to_string(runs_++)));
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("file://" + dir_.File("status.html"));
    const ProcessResult run = RunProcess(argv, {}, dir_.path(), 60000);
    EXPECT_FALSE(run.timed_out) << "Chromium did not end within a minute";
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  const std::string kArtefacts = fs::path(VELK_ARTEFACT_DIR).string();
  TempDir dir_;
  std::string chromium_;
  int runs_ = 0;
};

size_t Matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

TEST_F(StatusPageInBrowser, RendersEveryScaleAndNightAndRunsNothing) {
  const std::string dom = Chromium({"--dump-dom"});
  ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;

  // A row per scale, failed ones first, each with a cell per night that says its state.
  const std::regex row("<tr class=\"scale[^]*?<b>([^<]*)</b>[^]*?</tr>");
  std::vector<std::string> names;
  for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it) {
    names.push_back((*it)[1].str());
    SCOPED_TRACE(names.back());
    EXPECT_EQ(Matches(it->str(),
                      "<li class=\"[ftusno]\" title=\"2026-1[12]-[0-9]{2} 01:30:00 UTC: "
                      "(ok|failed|timed out|unreachable|stopped|not run)[^\"]*\">"),
              size_t{fixture::kNights});
  }
  std::vector<std::string> want;
  for (const std::string& name : fixture::kPageOrder) want.push_back(HtmlText(name));
  EXPECT_EQ(names, want);
  EXPECT_NE(dom.find("<li class=\"count-f\">2 failed</li>"), std::string::npos);
  EXPECT_NE(dom.find("<li class=\"count-u\">1 unreachable</li>"), std::string::npos);
  EXPECT_NE(dom.find("<li class=\"count-o\">7 ok</li>"), std::string::npos);
  EXPECT_EQ(Matches(dom, "<li class=\"n\""), size_t{fixture::kNights - 1});

  // The hostile texts are text: no element came of them, and only the page's own are there.
  EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(dom.find("writing PLU 8&lt;/td&gt;&lt;script&gt;alert(2)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(dom.find("\"&gt;&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  for (const char* element : {"<img", "<script", "<b>bold"}) {
    EXPECT_EQ(dom.find(element), std::string::npos) << element;
  }
  EXPECT_EQ(Matches(dom, "<tr"), fixture::kPageOrder.size() + 1);
  EXPECT_EQ(Matches(dom, "<td"), 4 * fixture::kPageOrder.size());
}

TEST_F(StatusPageInBrowser, PrintsADozenScalesOnOneSheetAndLeavesScreenshots) {
  const std::string pdf = dir_.File("status.pdf");
  Chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
  const std::string printed = ReadFileBytes(pdf);
  ASSERT_EQ(printed.rfind("%PDF", 0), 0u);
  EXPECT_EQ(Matches(printed, "/Type\\s*/Page[^s]"), 1u) << "sheets printed";
  // For a person to look at: a wide and a narrow window.
  for (const auto& [name, size] : {std::pair{"status-page-wide.png", "1280,900"},
                                   std::pair{"status-page-narrow.png", "390,1400"}}) {
    const std::string shot = kArtefacts + "/" + name;
    fs::remove(shot);
    Chromium({"--hide-scrollbars", "--window-size=" + std::string(size), "--screenshot=" + shot});
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u) << shot;
  }
}

}  // namespace
}  // namespace velk::fleet
