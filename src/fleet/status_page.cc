/*
 * Turns the runs it is given, oldest first, into one HTML string. StatusPage hands them to a Page,
 * whose Make first has RowsOf gather a row per scale, then counts the rows' latest states and
 * appends head, counts, legend and table to html_ in reading order. Whatever depends on a state
 * goes through StateOf and Look to one table, so colours, marks, names and row order stay in step.
 * Rows and causes hold pointers and views into the runs, which must therefore stay unchanged until
 * the page is made.
 */
#include "fleet/status_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "fleet/html_text.h"
#include "fleet/sha256.h"

namespace velk::fleet {
namespace {

// Texts from the results are cut to this many characters on the page (the JSON keeps them
// whole), so that its size is bounded by the number of scales and nights.
constexpr size_t kMaxName = 120;
// Also the limit for a scale's folder, its output and the fleet file's name.
constexpr size_t kMaxCause = 300;
// Shorter than kMaxCause because a title is written for each night: 30 failed nights add at most
// about 3000 characters of causes to a row, where 300 each would add 9000.
constexpr size_t kMaxCellCause = 100;   // in a cell's title
constexpr size_t kMaxCausesInText = 5;  // each row's, the newest first

// The values index kLooks, so a new state needs its entry there at the same place, before kCount,
// which only gives the table its size. The order is also that of the counts and the legend.
enum class State { kFailed, kTimedOut, kUnreachable, kStopped, kOk, kNotRun, kCount };

// One state's look. The result is both what StateOf matches against and what the page prints, so
// changing it changes which results are recognised.
struct StateLook {
  std::string_view result;  // as the results name it
  std::string_view css;     // the class, which gives the colour and the shape
  std::string_view mark;    // the cell's text
  // Lower ranks come first. Failed and timed out share 0, so neither is put before the other.
  // AppendRow also takes the row's border from it: 0 is bad, 1 and 2 warn, 3 and 4 fine, so a new
  // rank has to fit those limits.
  int rank;                 // the order of the rows
};

// By State.
constexpr std::array<StateLook, static_cast<size_t>(State::kCount)> kLooks = {{
    {"failed", "f", "\u2717", 0},
    {"timed out", "t", "T", 0},
    {"unreachable", "u", "U", 1},
    {"stopped", "s", "S", 2},
    {"ok", "o", "\u2713", 3},
    {"not run", "n", "\u2013", 4},
}};

// Not for kCount, whose index is one past the table's end.
const StateLook& Look(State state) { return kLooks[static_cast<size_t>(state)]; }

// A result this page does not know counts as failed: it is not ok.
State StateOf(const ScaleRun* run) {
  // A null run is a night on which the scale was not run, so callers can pass a strip's entries as
  // they are.
  if (run == nullptr) return State::kNotRun;
  for (size_t i = 0; i < kLooks.size(); ++i) {
    if (kLooks[i].result == run->result) return static_cast<State>(i);
  }
  return State::kFailed;
}

// The page's own style, the one thing its policy lets in. Shapes tell the states apart without
// colour: ok round, failed a full square, timed out a square in a frame, unreachable a dashed
// frame, stopped half full, not run a dotted frame.
constexpr std::string_view kStyle = R"(
body{font:14px/1.35 sans-serif;margin:1em;color:#111;background:#fff}
h1{font-size:1.3em;margin:0 0 .3em}
.counts{display:flex;flex-wrap:wrap;gap:.4em 1.2em;padding:0;margin:.3em 0;list-style:none;font-weight:bold}
.legend{display:flex;flex-wrap:wrap;gap:.2em 1em;padding:0;margin:.3em 0 .8em;list-style:none;color:#333}
.legend li{display:flex;align-items:center;gap:.3em}
.wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;vertical-align:top;padding:.35em .5em;border-bottom:1px solid #bbb}
th{font-size:.85em;color:#333}
.name b{font-size:1.05em}
.small{font-size:.85em;color:#333;overflow-wrap:anywhere}
.state{font-weight:bold}
.strip{display:flex;flex-wrap:nowrap;gap:2px;margin:0;padding:0;list-style:none;content-visibility:auto;contain-intrinsic-size:auto 1.4em}
.strip li,.legend .c{box-sizing:border-box;width:1.35em;height:1.35em;font-size:.8em;line-height:1.2em;text-align:center;border:2px solid #555;color:#111;flex:none}
.o{background:#2e8b3a;border-color:#1d5e26!important;border-radius:50%;color:#fff!important}
.f{background:#c62828;border-color:#7f1010!important;color:#fff!important}
.t{background:#ef6c00;border:4px double #7a3500!important;color:#fff!important;line-height:.95em!important}
.u{background:#fff3cd;border:2px dashed #8a5a00!important}
.s{background:linear-gradient(135deg,#6a5acd 50%,#fff 50%);border-color:#3c3285!important}
.n{background:#fff;border:2px dotted #999!important;color:#777!important}
.causes{margin:.3em 0 0;padding-left:1.1em;font-size:.85em}
tr.bad td:first-child{border-left:5px solid #c62828}
tr.warn td:first-child{border-left:5px dashed #8a5a00}
tr.fine td:first-child{border-left:5px solid transparent}
@media (max-width:720px){
 thead{display:none}
 tr,td{display:block}
 td{border:0;padding:.2em .4em}
 tr{border-bottom:1px solid #888;padding:.3em 0}
 .strip{flex-wrap:wrap}
 td.good::before{content:"last good load: "}
}
@media print{
 @page{size:A4 landscape;margin:8mm}
 body{font-size:9px;margin:0}
 .wrap{overflow:visible}
 th,td{padding:.15em .3em}
 tr{break-inside:avoid}
 *{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
)";

// No script and nothing from outside: only this page's own style, by its hash.
const std::string& Policy() {
  // Made at the first call and kept, since the style never changes. The hash covers every byte of
  // kStyle, the line feed after its opening parenthesis included. Make must put exactly these
  // bytes between the style tags, or the browser refuses the style and the page shows bare.
  static const std::string policy = "default-src 'none'; style-src 'sha256-" +
                                    Sha256Base64(kStyle) + "'; base-uri 'none'; form-action 'none'";
  return policy;
}

// "2026-12-22 01:30:00 UTC".
std::string Shown(std::string_view stamp) {
  // Takes the date from characters 0 to 9 and the time from 11 to 18, leaving out the T between
  // them and whatever follows. The stamp must have at least 11 characters, as substr throws when
  // it starts past the end.
  return std::string(stamp.substr(0, 10)) + " " + std::string(stamp.substr(11, 8)) + " UTC";
}

// "in the newest run", "40 s before the newest run", "12 min ...", "5 h ...", "3 d 4 h ...".
std::string Before(int64_t seconds) {
  // The newest run itself gives 0.
  if (seconds <= 0) return "in the newest run";
  const int64_t hours = seconds / 3600;
  std::string text;
  if (seconds < 60) {
    text = std::to_string(seconds) + " s ";
  } else if (hours == 0) {
    text = std::to_string(seconds / 60) + " min ";
  } else {
    // Full days and the hours left over, with minutes dropped: 100000 s is 27 h and gives "1 d 3
    // h", while 86400 s gives "1 d" alone. Below a day only the hours are written, so 16200 s is
    // "4 h". The hours cannot both be missing here, as this branch has at least one.
    if (hours >= 24) text = std::to_string(hours / 24) + " d ";
    if (hours % 24 != 0) text += std::to_string(hours % 24) + " h ";
  }
  return text + "before the newest run";
}

// The dash keeps a figure the result does not hold apart from a real 0.
std::string Count(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

// What the sections of a run did, those that ran: "PLUs 7 written, 1 failed, 1 skipped; totals
// 5, command 38 sent; label 17 written".
std::string Figures(const ScaleRun& run) {
  std::vector<std::string> parts;
  // The written count alone decides whether the PLU section ran; a missing failed or skipped count
  // then shows as a dash.
  if (run.plus_written) {
    parts.push_back("PLUs " + Count(run.plus_written) + " written, " + Count(run.plus_failed) +
                    " failed, " + Count(run.plus_skipped) + " skipped");
  }
  if (run.totals_lines) {
    // A result that does not say whether the command was sent reads as "not sent".
    parts.push_back("totals " + Count(run.totals_lines) + ", command 38 " +
                    (run.command_38_sent.value_or(false) ? "sent" : "not sent"));
  }
  if (!run.labels.empty()) parts.push_back(run.labels);
  if (parts.empty()) return "no section ran";
  std::string text = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
  return text;
}

// One scale over all the runs. The pointers lead into the caller's runs and own nothing. RowsOf
// sets latest for every row it makes, so the methods of Page use it without a check for null.
struct Row {
  std::vector<const ScaleRun*> nights;  // by run, null where the scale was not run
  const ScaleRun* latest = nullptr;
  // Index into the runs of the night that latest comes from.
  size_t latest_night = 0;
};

// The rows, by the scale's name; a scale's latest run decides its place.
std::vector<Row> RowsOf(const std::vector<FleetRun>& runs) {
  std::vector<Row> rows;
  std::map<std::string_view, size_t> index;
  // From the newest night back, so that the first sight of a name is its latest run. Rows thus
  // start in the newest run's order, followed by the scales that only older runs hold.
  for (size_t night = runs.size(); night-- > 0;) {
    for (const ScaleRun& scale : runs[night].scales) {
      // The size before the push is the index the new row will get; for a name already known it is
      // ignored and the kept index comes back. The keys are views of the names in the runs.
      auto [it, added] = index.try_emplace(scale.name, rows.size());
      if (added) {
        // The vector starts with a null for every run, so a night no run fills in stays "not run".
        rows.push_back({std::vector<const ScaleRun*>(runs.size()), &scale, night});
      }
      Row& row = rows[it->second];
      // Should a run name a scale twice, its first entry counts, the same one that became latest
      // if this is the scale's newest night.
      if (row.nights[night] == nullptr) row.nights[night] = &scale;
    }
  }
  // Must be stable: scales of equal rank keep the order they were found in above, which the header
  // promises.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return Look(StateOf(a.latest)).rank < Look(StateOf(b.latest)).rank;
  });
  return rows;
}

// Builds one page by appending to html_. The methods write their pieces straight to its end, so
// the order of the calls is the order of the markup.
class Page {
 public:
  explicit Page(const std::vector<FleetRun>& runs) : runs_(runs) {}

  // Needs at least one run, for front and back. To be called once per Page, as it moves the text
  // out at the end.
  std::string Make() {
    const std::vector<Row> rows = RowsOf(runs_);
    std::array<size_t, kLooks.size()> counts{};
    // Counts scales, not nights: each row adds one, for its latest state. "Not run" stays 0 here
    // unless a result itself carries that name.
    for (const Row& row : rows) ++counts[static_cast<size_t>(StateOf(row.latest))];
    const FleetRun& newest = runs_.back();

    html_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html_ += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    html_ += Policy();
    html_ += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html_ += "<title>Scales: ";
    // Plain text, as a title can hold no elements; the same counts come again below as list items.
    AppendCounts(counts, false);
    html_ += " \u2014 " + Shown(newest.started_at) + "</title>\n<style>";
    html_ += kStyle;
    html_ += "</style>\n</head>\n<body>\n<header>\n<h1>Scales</h1>\n<ul class=\"counts\">";
    AppendCounts(counts, true);
    html_ += "</ul>\n<p id=\"newest\">Newest run: <time datetime=\"" + newest.started_at + "\">" +
             Shown(newest.started_at) + "</time>";
    char seconds[40];
    // snprintf cuts the text to the buffer, so an enormous duration is shortened instead of
    // running over. 12.5 seconds gives ", 12.5 s".
    std::snprintf(seconds, sizeof seconds, ", %.1f s", newest.seconds);
    html_ += seconds;
    if (newest.stopped) html_ += ", <b>stopped before its end</b>";
    if (!newest.fleet_file.empty()) {
      html_ += "; fleet file <span class=\"small\">";
      AppendHtml(&html_, newest.fleet_file, kMaxCause);
      html_ += "</span>";
    }
    html_ += ". The last " + std::to_string(runs_.size()) + (runs_.size() == 1 ? " run" : " runs") +
             ", oldest left: " + Shown(runs_.front().started_at) + " to " +
             Shown(newest.started_at) + ".</p>\n";
    html_ += "<ul class=\"legend\">";
    // The legend shows all six states, also those no scale is in, with the classes and marks the
    // cells use.
    for (const StateLook& look : kLooks) {
      html_ += "<li><span class=\"c ";
      html_ += look.css;
      html_ += "\">";
      html_ += look.mark;
      html_ += "</span>";
      html_ += look.result;
      html_ += "</li>";
    }
    html_ +=
        "</ul>\n</header>\n<main class=\"wrap\">\n<table id=\"scales\">\n<thead><tr>"
        "<th>Scale</th><th>Last run</th><th>Last good load</th><th>Nights</th></tr>"
        "</thead>\n<tbody>\n";
    for (const Row& row : rows) AppendRow(row);
    html_ += "</tbody>\n</table>\n</main>\n</body>\n</html>\n";
    // A member is not moved on return by itself; without std::move the whole page would be copied.
    return std::move(html_);
  }

 private:
  // "9 ok, 2 failed, 1 unreachable": ok, failed and unreachable always, the others when any.
  void AppendCounts(const std::array<size_t, kLooks.size()>& counts, bool items) {
    // Only the comma form needs this: it goes by the first count written, not by index 0, since
    // states may be skipped. The counts come in the order of kLooks: 2 failed, none timed out, 1
    // unreachable and 9 ok give "2 failed, 1 unreachable, 9 ok".
    bool first = true;
    for (size_t i = 0; i < kLooks.size(); ++i) {
      const State state = static_cast<State>(i);
      const bool always =
          state == State::kOk || state == State::kFailed || state == State::kUnreachable;
      if (counts[i] == 0 && !always) continue;
      if (items) {
        html_ += "<li class=\"count-";
        html_ += kLooks[i].css;
        html_ += "\">";
      } else if (!first) {
        html_ += ", ";
      }
      html_ += std::to_string(counts[i]) + " ";
      html_ += kLooks[i].result;
      if (items) html_ += "</li>";
      first = false;
    }
  }

  void AppendRow(const Row& row) {
    const ScaleRun& latest = *row.latest;
    const State state = StateOf(row.latest);
    const int rank = Look(state).rank;
    html_ += "<tr class=\"scale ";
    html_ += rank == 0 ? "bad" : rank < 3 ? "warn" : "fine";
    html_ += "\" data-state=\"";
    html_ += Look(state).css;
    html_ += "\">\n<td class=\"name\"><b>";
    AppendHtml(&html_, latest.name, kMaxName);
    html_ += "</b><div class=\"small\">";
    AppendHtml(&html_, latest.host, kMaxName);
    html_ += "</div><div class=\"small\">";
    AppendHtml(&html_, latest.folder, kMaxCause);
    html_ += "</div></td>\n<td class=\"last\"><span class=\"state\">";
    html_ += Look(state).result;
    html_ += "</span>";
    // The date is added only when the scale was not in the newest run, so that an old state is not
    // taken for last night's.
    if (row.latest_night + 1 != runs_.size()) {
      html_ += " (" + Shown(runs_[row.latest_night].started_at) + ")";
    }
    html_ += "<div class=\"small\">" + Figures(latest) + "</div>";
    if (!latest.reason.empty()) {
      html_ += "<div class=\"cause\">";
      AppendHtml(&html_, latest.reason, kMaxCause);
      html_ += "</div>";
    }
    if (!latest.output.empty()) {
      html_ += "<div class=\"small\">output: ";
      AppendHtml(&html_, latest.output, kMaxCause);
      html_ += "</div>";
    }
    html_ += "</td>\n<td class=\"good\">";
    AppendLastGood(row);
    html_ += "</td>\n<td class=\"nights\"><ol class=\"strip\">";
    // One cell for every run, null ones too, so that the same place in each strip is the same
    // night.
    for (size_t night = 0; night < runs_.size(); ++night) AppendCell(row.nights[night], night);
    html_ += "</ol>";
    AppendCauses(row);
    html_ += "</td>\n</tr>\n";
  }

  void AppendLastGood(const Row& row) {
    // The newest ok night wins. Nights the scale was not run are passed over like failed ones, as
    // a null run is never ok.
    for (size_t night = runs_.size(); night-- > 0;) {
      if (StateOf(row.nights[night]) != State::kOk) continue;
      const std::string& stamp = runs_[night].started_at;
      // The age is taken from the runs' start in seconds, not from the stamps, so the two fields
      // must agree.
      html_ += "<time datetime=\"" + stamp + "\">" + Shown(stamp) + "</time><div class=\"small\">" +
               Before(runs_.back().started - runs_[night].started) + "</div>";
      return;
    }
    html_ += "none in these runs";
  }

  void AppendCell(const ScaleRun* run, size_t night) {
    const StateLook& look = Look(StateOf(run));
    html_ += "<li class=\"";
    html_ += look.css;
    html_ += "\" title=\"" + Shown(runs_[night].started_at) + ": ";
    html_ += look.result;
    if (run != nullptr && !run->reason.empty()) {
      html_ += ": ";
      AppendHtml(&html_, run->reason, kMaxCellCause);
    }
    html_ += "\">";
    html_ += look.mark;
    html_ += "</li>";
  }

  // Each cause of the nights shown once, in text, with the nights it was the cause of: the
  // newest few, the others only in their cells' titles.
  void AppendCauses(const Row& row) {
    // Cause and the nights it was given for, in a vector because the order found is the order
    // shown; with at most five entries a search through it is cheap.
    std::vector<std::pair<std::string_view, std::string>> causes;
    size_t more = 0;
    // Newest first, so that the five places go to the causes seen most recently.
    for (size_t night = runs_.size(); night-- > 0;) {
      const ScaleRun* run = row.nights[night];
      if (run == nullptr || run->reason.empty()) continue;
      // Compares whole causes, before any cut: two that differ only after character 300 get a line
      // each, though they look alike on the page.
      auto same = std::find_if(causes.begin(), causes.end(),
                               [&](const auto& cause) { return cause.first == run->reason; });
      // The first 19 characters are date and time, without the " UTC".
      const std::string when = Shown(runs_[night].started_at).substr(0, 19);
      if (same != causes.end()) {
        // The walk goes back in time, so an older night is put in front and the dates read oldest
        // first.
        same->second = when + ", " + same->second;
      } else if (causes.size() < kMaxCausesInText) {
        causes.emplace_back(run->reason, when);
      } else {
        // Counts nights, not causes: a sixth cause on two nights adds 2. Eight nights with a cause
        // each give five lines and "and 3 nights".
        ++more;
      }
    }
    if (causes.empty()) return;
    html_ += "<ul class=\"causes\">";
    for (const auto& [cause, when] : causes) {
      html_ += "<li>" + when + ": ";
      AppendHtml(&html_, cause, kMaxCause);
      html_ += "</li>";
    }
    if (more > 0) {
      html_ += "<li>and " + std::to_string(more) + (more == 1 ? " night" : " nights") +
               " with other causes, in their cells&#39; titles</li>";
    }
    html_ += "</ul>";
  }

  // Only a reference, so the vector must outlive the Page.
  const std::vector<FleetRun>& runs_;
  std::string html_;
};

}  // namespace

// The Page is a temporary that ends with the call, and the string returned holds no reference to
// the runs.
std::string StatusPage(const std::vector<FleetRun>& runs) {
  // Make takes the first and the newest run without a check, so no runs at all must end here, with
  // an empty string.
  if (runs.empty()) return {};
  return Page(runs).Make();
}

}  // namespace velk::fleet
