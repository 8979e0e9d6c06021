/*
 * Checks the page as text, without a browser: FixtureRuns parses the fixture's nights, StatusPage
 * turns them into HTML, and Rows cuts that into one string per scale for the tests to search. The
 * first two tests take the fixture as it is, for order, content and policy. The other two change
 * the parsed runs first, to get a later run of one scale and a row with more causes than it may
 * show. Exact markup is compared, so a changed tag or class in the page needs a change here.
 */
#include "fleet/status_page.h"

#include <gtest/gtest.h>

#include <regex>

#include "fleet/fleet_results_fixture.h"
#include "fleet/html_text.h"
#include "fleet/sha256.h"

namespace velk::fleet {
namespace {

// The last `nights` of the fixture, oldest first, so the newest run is the same whatever the
// number; it must not exceed kNights. With 3, the indices are kNights - 3 to kNights - 1.
std::vector<FleetRun> FixtureRuns(int nights = fixture::kNights) {
  std::vector<FleetRun> runs(nights);
  for (int i = 0; i < nights; ++i) {
    const Status status =
        ParseFleetRun(fixture::NightResult(fixture::kNights - nights + i), &runs[i]);
    EXPECT_TRUE(status.ok()) << status.Message();
  }
  return runs;
}

// Each row's text, in the page's order.
std::vector<std::string> Rows(const std::string& page) {
  std::vector<std::string> rows;
  // In this grammar [^] matches line feeds too, which a dot does not, and the lazy *? stops at the
  // row's own end tag. The table's head has no such class and is left out.
  const std::regex row("<tr class=\"scale[^]*?</tr>");
  for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it) {
    rows.push_back(it->str());
  }
  return rows;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(StatusPage, ShowsFailedScalesFirstWithTheirStripOfNights) {
  const std::string page = StatusPage(FixtureRuns());
  const std::vector<std::string> rows = Rows(page);
  // Stops the test here on a wrong number, as the rows are taken by index below.
  ASSERT_EQ(rows.size(), fixture::kPageOrder.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(fixture::kPageOrder[i]);
    EXPECT_NE(rows[i].find("<b>" + HtmlText(fixture::kPageOrder[i]) + "</b>"), std::string::npos);
    EXPECT_EQ(Occurrences(rows[i], "<li class=\""), size_t{fixture::kNights});
  }
  // The counts are of latest states and add up to the 12 scales. "Not run" is absent because it is
  // 0 and not among those always shown.
  EXPECT_NE(page.find("<ul class=\"counts\"><li class=\"count-f\">2 failed</li>"
                      "<li class=\"count-t\">1 timed out</li>"
                      "<li class=\"count-u\">1 unreachable</li>"
                      "<li class=\"count-s\">1 stopped</li><li class=\"count-o\">7 ok</li></ul>"),
            std::string::npos);
  EXPECT_NE(page.find("Newest run: <time datetime=\"2026-12-22T01:30:00Z\">2026-12-22 01:30:00 "
                      "UTC</time>, 12.5 s, <b>stopped before its end</b>"),
            std::string::npos);

  // The newcomer was not run before last night; bakery's strip ends unreachable, ok, ok, failed.
  const std::string& newcomer = rows.back();
  EXPECT_EQ(Occurrences(newcomer, "<li class=\"n\""), size_t{fixture::kNights - 1});
  EXPECT_NE(newcomer.find("in the newest run"), std::string::npos);
  const std::string& bakery = rows.front();
  // Runs on into the next cell, so it also pins that the ok night follows the unreachable one.
  EXPECT_NE(bakery.find("<li class=\"u\" title=\"2026-12-19 01:30:00 UTC: unreachable: " +
                        fixture::kRefused + "\">U</li><li class=\"o\""),
            std::string::npos);
  EXPECT_NE(bakery.find("<li class=\"f\" title=\"2026-12-22 01:30:00 UTC: failed: "),
            std::string::npos);
  // Exactly 24 hours, so no hours are written after the day.
  EXPECT_NE(bakery.find("2026-12-21 01:30:00 UTC</time><div class=\"small\">1 d before the newest"),
            std::string::npos);
  EXPECT_NE(bakery.find("PLUs 7 written, 1 failed, 1 skipped; totals 5, command 38 sent; label 17 "
                        "written"),
            std::string::npos);
  // The causes in text, each once with its nights.
  EXPECT_NE(bakery.find("<li>2026-12-19 01:30:00: " + fixture::kRefused + "</li>"),
            std::string::npos);
  // Two failed and one timed out fill rows 0 to 2, so the unreachable scale is at 3.
  const std::string& deli = rows[3];
  EXPECT_NE(deli.find("<li>2026-12-21 01:30:00, 2026-12-22 01:30:00: " + fixture::kRefused),
            std::string::npos);
  EXPECT_NE(deli.find("2 d before the newest run"), std::string::npos);
  // A scale that was not reached has figures for no section.
  EXPECT_NE(deli.find("<div class=\"small\">no section ran</div>"), std::string::npos);
}

TEST(StatusPage, RunsNothingAndLoadsNothing) {
  const std::string page = StatusPage(FixtureRuns());
  // The one style let in is the page's own, by its hash.
  const size_t style = page.find("<style>") + 7;
  // The style is cut out of the finished page, 7 being the length of its opening tag, and hashed
  // anew. A single byte added around it when the page is put together would fail the check below.
  const std::string own = page.substr(style, page.find("</style>") - style);
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'sha256-" +
                      Sha256Base64(own) + "'; base-uri 'none'; form-action 'none'\">"),
            std::string::npos);
  EXPECT_EQ(Occurrences(page, "<style"), 1u);
  // Elements that run or load something, the fixture's bold tag, any tag with an on... attribute,
  // and url( in the style. The page's own <b> is allowed, and escaped hostile text does not match
  // because its brackets are entities.
  const std::regex markup(
      "<(script|img|b>bold|iframe|object|link|base)|<[a-z]+[^>]*\\son[a-z]+=|url\\(",
      std::regex::icase);
  EXPECT_FALSE(std::regex_search(page, markup));
  EXPECT_NE(page.find(HtmlText(fixture::kHostileCause)), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
}

TEST(StatusPage, ShowsAScaleNotInTheNewestRunByItsLatestRun) {
  std::vector<FleetRun> runs = FixtureRuns(3);
  // A retry of bakery alone after the night's run.
  FleetRun retry = runs.back();
  retry.started_at = "2026-12-22T06:00:00Z";
  // 01:30 to 06:00 is 4 h 30 min. Stamp and seconds are both moved, since the page prints the one
  // and reckons ages with the other.
  retry.started += 4 * 3600 + 30 * 60;
  retry.stopped = false;
  // The braces copy the scale before the old list is replaced, so taking it from the same list is
  // fine.
  retry.scales = {retry.scales[6]};
  retry.scales[0].result = "ok";
  retry.scales[0].reason.clear();
  runs.push_back(retry);
  const std::vector<std::string> rows = Rows(StatusPage(runs));
  // The retry holds one scale, but the earlier nights still give the other rows.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_NE(rows[0].find(HtmlText(fixture::kHostileName)), std::string::npos);
  const auto bakery = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("<b>bakery</b>") != std::string::npos;
  });
  ASSERT_NE(bakery, rows.end());
  // With bakery now ok, one failed, one timed out, one unreachable and one stopped scale stand
  // before it, at 0 to 3. It leads the ok ones because rows are gathered from the newest run back.
  EXPECT_EQ(bakery - rows.begin(), 4) << "among the ok ones, before the scales the retry left out";
  EXPECT_NE(rows[5].find("<span class=\"state\">ok</span> (2026-12-22 01:30:00 UTC)"),
            std::string::npos);
  EXPECT_NE(bakery->find("in the newest run"), std::string::npos);
  // The half hour is dropped, not rounded up.
  EXPECT_NE(rows[5].find("4 h before the newest run"), std::string::npos);
}

TEST(StatusPage, BoundsTheCausesARowShows) {
  // Eight nights are three more than the five causes a row lists.
  std::vector<FleetRun> runs = FixtureRuns(8);
  // kassa1 failed every night, each time for a cause of its own, longer than a page shows.
  for (size_t night = 0; night < runs.size(); ++night) {
    ScaleRun& kassa1 = runs[night].scales[0];
    kassa1.result = "failed";
    kassa1.reason = "cause " + std::to_string(night) + " " + std::string(400, 'x');
  }
  const std::vector<std::string> rows = Rows(StatusPage(runs));
  const auto kassa1 = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("<b>kassa1</b>") != std::string::npos;
  });
  ASSERT_NE(kassa1, rows.end());
  // "cause 0 " has 8 characters and 92 more make the 100 of a cell's title, after which the cut is
  // marked by an ellipsis. The oldest cause is thus still found in its cell.
  EXPECT_EQ(Occurrences(*kassa1, "title=\"2026-12-15 01:30:00 UTC: failed: cause 0 " +
                                     std::string(92, 'x') + "\u2026\">"),
            1u);
  for (int night = 3; night < 8; ++night) {
    SCOPED_TRACE(night);
    // 8 and 292 characters make the 300 of a cause in text. The "</" after the ellipsis keeps
    // titles from matching, as those end in a quote. Night 7 is found twice, under the last run
    // and in the list.
    EXPECT_EQ(Occurrences(*kassa1, "cause " + std::to_string(night) + " " + std::string(292, 'x') +
                                       "\u2026</"),
              night == 7 ? 2u : 1u)
        << "the latest run's cause, and the newest five in text";
  }
  // Night 2 is the sixth from the newest, so its cause is only in its title, where it is cut long
  // before 292.
  EXPECT_EQ(Occurrences(*kassa1, "cause 2 " + std::string(292, 'x')), 0u);
  // Nights 0, 1 and 2.
  EXPECT_NE(kassa1->find("<li>and 3 nights with other causes, in their cells&#39; titles</li>"),
            std::string::npos);
}

}  // namespace
}  // namespace velk::fleet
