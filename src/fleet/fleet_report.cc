/*
 * Turns a finished FleetReport into a table for people, a JSON result for programs and a single
 * yes or no. The table and the JSON take each scale's result from Judge and its figures from
 * CountsOf, and their sums from TotalsOf, so the two agree. Entry i of report.scales and entry i
 * of report.outcomes belong to the same scale throughout. What the table prints from names, hosts,
 * reasons and paths goes through Shown first, while the JSON gets the plain strings and leaves
 * escaping to dump.
 */
#include "fleet/fleet_report.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "fleet/fleet_runner.h"
#include "platform/dated_copies.h"
#include "platform/paths.h"
#include "platform/utc_time.h"

namespace velk::fleet {
namespace {

using Json = nlohmann::ordered_json;

// The counts of one row, from the sections that ran.
struct Counts {
  // Nothing means that the section did not run or the scale left no summary; a section that ran
  // and wrote nothing gives 0.
  std::optional<int64_t> plus_written;
  std::optional<int64_t> plus_failed;
  std::optional<int64_t> ingredient_lines;
  std::optional<int64_t> totals_lines;
  std::optional<bool> command_38_sent;
};

Counts CountsOf(const ScaleOutcome& outcome) {
  Counts counts;
  if (!outcome.summary) return counts;
  // Gives null both for a section the summary lacks and for one that is listed but did not run, so
  // the callers below need one test only.
  auto ran = [&](std::string_view name) -> const SectionSummary* {
    const SectionSummary* section = outcome.summary->Section(name);
    return section != nullptr && section->ran ? section : nullptr;
  };
  if (const SectionSummary* plus = ran(kPluData)) {
    counts.plus_written = plus->written;
    // Skipped lines count as failed here: 1 failed record and 1 skipped line give 2. A reader of
    // the JSON that wants them apart must subtract the summary's skipped count.
    counts.plus_failed = plus->failed_records + plus->skipped;
  }
  if (const SectionSummary* ingredients = ran(kIngredient)) {
    counts.ingredient_lines = ingredients->written;
  }
  if (const SectionSummary* totals = ran(kPluReport)) {
    counts.totals_lines = totals->plus_downloaded;
    counts.command_38_sent = totals->command_38_sent;
  }
  return counts;
}

// The dash keeps "did not run" apart from a true 0 in the table.
std::string Text(std::optional<int64_t> value) { return value ? std::to_string(*value) : "-"; }

std::string Text(std::optional<bool> value) { return value ? (*value ? "yes" : "no") : "-"; }

std::string Seconds(double seconds) {
  char text[32];
  // Rounds to one decimal, so 59.96 shows as "60.0".
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// `text` with its control characters written as the JSON writes them ("\u001b"), DEL and the
// C1 controls too: a run's files (a PLU file's name in an error line, say) must not move the
// cursor, clear the screen or forge a row on the terminal or in the alert's input.
std::string Shown(std::string_view text) {
  std::string shown;
  // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test, so
  // every UTF-8 letter outside ASCII would be escaped.
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size(); ++i) {
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    const bool c1 =
        byte(i) == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F;
    if (byte(i) >= 0x20 && byte(i) != 0x7F && !c1) {
      shown.push_back(text[i]);
      continue;
    }
    if (c1) ++i;
    // Backslash, u, four hex digits and the closing null take 7 bytes.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte(i)));
    shown += escaped;
  }
  return shown;
}

// Characters, not bytes: names are UTF-8.
size_t Width(const std::string& text) {
  size_t width = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing: "é" is C3 A9 and counts as 1.
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// The heading row, the rows in WriteTable and kLeft must all follow this count and order. An array
// given too few values fills the rest with empty strings or false without a compile error.
constexpr size_t kColumns = 9;
using Row = std::array<std::string, kColumns>;
// Names, hosts and results line up on the left, figures on the right.
constexpr std::array<bool, kColumns> kLeft = {true,  true,  true, false, false,
                                              false, false, true, false};

struct Totals {
  std::array<size_t, 5> results{};  // by ScaleResult
  int64_t plus_written = 0;
  int64_t plus_failed = 0;
  int64_t ingredient_lines = 0;
  int64_t totals_lines = 0;
};

// A scale without a summary still counts under its result but adds 0 to the figures, so the sums
// cover only the sections that ran.
Totals TotalsOf(const FleetReport& report) {
  Totals totals;
  for (const ScaleOutcome& outcome : report.outcomes) {
    // The result's numeric value is the index, so it must stay within 0 to 4; a further
    // ScaleResult needs a larger array, an entry in kResults and a key in ReportJson.
    ++totals.results[static_cast<size_t>(Judge(outcome).result)];
    Counts counts = CountsOf(outcome);
    totals.plus_written += counts.plus_written.value_or(0);
    totals.plus_failed += counts.plus_failed.value_or(0);
    totals.ingredient_lines += counts.ingredient_lines.value_or(0);
    totals.totals_lines += counts.totals_lines.value_or(0);
  }
  return totals;
}

// Position r must hold the result whose numeric value is r, because WriteTable prints the name
// found here beside totals.results[r]. ReportJson relies on the same order with its literal
// indexes.
constexpr std::array<ScaleResult, 5> kResults = {ScaleResult::kOk, ScaleResult::kFailed,
                                                 ScaleResult::kUnreachable, ScaleResult::kTimedOut,
                                                 ScaleResult::kStopped};

// The path of one of a scale's output files: its dated copy when this run's was kept.
std::string OutputPath(const FleetReport& report, size_t index, const std::string& file_name) {
  const std::map<std::string, std::string>& copies = report.outcomes[index].copies;
  if (auto copy = copies.find(file_name); copy != copies.end()) return copy->second;
  return PathText(Utf8Path(report.scales[index].folder) / Utf8Path(file_name));
}

// "output: /srv/store/<scale>/velkcons.{out,err,summary.json}" when every scale has the folder
// named like it in one folder, as an empty folder field gives; else the folders are the fleet
// file's own. Then the names of this run's dated copies, when it made any.
std::string OutputLine(const FleetReport& report) {
  // Needs at least one scale, since front() on an empty list is undefined; WriteTable checks that
  // before it calls.
  const std::filesystem::path parent = Utf8Path(report.scales.front().folder).parent_path();
  bool alike = true;
  bool copied = false;
  for (size_t i = 0; i < report.scales.size(); ++i) {
    const std::filesystem::path folder = Utf8Path(report.scales[i].folder);
    // The scale "bakery" in /srv/store/bakery fits when the first scale's folder also lies in
    // /srv/store. One scale that differs makes the short form untrue for the whole fleet.
    alike = alike && folder.parent_path() == parent &&
            PathText(folder.filename()) == report.scales[i].name;
    copied = copied || !report.outcomes[i].copies.empty();
  }
  std::string line = "output: ";
  constexpr std::string_view kFiles = "velkcons.{out,err,summary.json}";
  if (alike) {
    // The empty last part makes the path end in a separator, so the file names can follow
    // directly.
    line += PathText(parent / "<scale>" / "");
    line += kFiles;
  } else {
    line += std::string(kFiles) + " in each scale's folder, as the fleet file names it";
  }
  if (copied) {
    std::string names;
    for (const char* name : {kOutFile, kErrFile, kSummaryFile}) {
      // The names depend only on the file and the run's start, so one list serves all scales; a
      // copy kept for a single scale is enough to print it.
      names += (names.empty() ? "" : ", ") + PathText(DatedCopyName(name, report.started));
    }
    line += "; this run's also as " + names;
  }
  return line;
}

}  // namespace

void WriteTable(const FleetReport& report, std::ostream& out) {
  std::vector<Row> rows = {
      {"scale", "host", "result", "PLUs", "failed", "ingred", "totals", "cmd38", "seconds"}};
  for (size_t i = 0; i < report.scales.size(); ++i) {
    const ScaleOutcome& outcome = report.outcomes[i];
    Counts counts = CountsOf(outcome);
    rows.push_back({Shown(report.scales[i].name), Shown(report.scales[i].host),
                    std::string(ResultName(Judge(outcome).result)), Text(counts.plus_written),
                    Text(counts.plus_failed), Text(counts.ingredient_lines),
                    Text(counts.totals_lines), Text(counts.command_38_sent),
                    Seconds(outcome.seconds)});
  }
  // The heading is among the rows, so no column gets narrower than its title.
  std::array<size_t, kColumns> widths{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(row[c]));
  }
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c < kColumns; ++c) {
      // Padded by hand because stream widths count bytes, which would shift the columns after a
      // name with letters outside ASCII.
      const std::string pad(widths[c] - Width(row[c]), ' ');
      if (c > 0) line += "  ";
      line += kLeft[c] ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }

  const Totals totals = TotalsOf(report);
  out << report.scales.size() << (report.scales.size() == 1 ? " scale: " : " scales: ")
      << totals.results[0] << " ok";
  // The ok count is printed even at 0, the other results only when some scale has them, hence the
  // start at 1.
  for (size_t r = 1; r < kResults.size(); ++r) {
    if (totals.results[r] > 0) out << ", " << totals.results[r] << " " << ResultName(kResults[r]);
  }
  out << "; PLUs " << totals.plus_written << " written, " << totals.plus_failed << " failed; "
      << totals.ingredient_lines << " ingredient lines; " << totals.totals_lines
      << " totals lines; " << Seconds(report.seconds) << " s\n";
  for (size_t i = 0; i < report.scales.size(); ++i) {
    const Verdict verdict = Judge(report.outcomes[i]);
    if (verdict.result != ScaleResult::kOk)
      out << Shown(report.scales[i].name) << ": " << Shown(verdict.reason) << '\n';
  }
  if (!report.scales.empty()) out << Shown(OutputLine(report)) << '\n';
  out << std::flush;
}

std::string ReportJson(const FleetReport& report) {
  // Writes null where there is no value, so a reader can tell a section that did not run from one
  // that counted 0.
  auto optional = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  // Made an array from the start, so that a fleet without scales gives [] and not null.
  Json scales = Json::array();
  for (size_t i = 0; i < report.scales.size(); ++i) {
    const FleetScale& scale = report.scales[i];
    const ScaleOutcome& outcome = report.outcomes[i];
    const Verdict verdict = Judge(outcome);
    const Counts counts = CountsOf(outcome);
    Json row;
    row["name"] = scale.name;
    row["host"] = scale.host;
    row["port"] = optional(scale.port);
    row["folder"] = scale.folder;
    row["line"] = scale.line;
    row["result"] = ResultName(verdict.result);
    row["reason"] = verdict.reason;
    row["attempts"] = outcome.attempts;
    // The one code field holds either an exit status or a signal number. At most one of the two
    // keys is set, and both are null when the scale has no exit recorded.
    row["exit_status"] =
        outcome.exit && !outcome.exit->signalled ? Json(outcome.exit->code) : Json(nullptr);
    row["signal"] =
        outcome.exit && outcome.exit->signalled ? Json(outcome.exit->code) : Json(nullptr);
    row["seconds"] = outcome.seconds;
    row["plus_written"] = optional(counts.plus_written);
    row["plus_failed"] = optional(counts.plus_failed);
    row["ingredient_lines"] = optional(counts.ingredient_lines);
    row["totals_lines"] = optional(counts.totals_lines);
    row["command_38_sent"] = optional(counts.command_38_sent);
    row["output"] = outcome.started ? Json{{"out", OutputPath(report, i, kOutFile)},
                                           {"err", OutputPath(report, i, kErrFile)},
                                           {"summary", OutputPath(report, i, kSummaryFile)}}
                                    : Json(nullptr);
    row["summary"] =
        outcome.summary ? Json::parse(outcome.summary->json, nullptr, false) : Json(nullptr);
    scales.push_back(std::move(row));
  }
  const Totals totals = TotalsOf(report);
  Json totals_json;
  totals_json["scales"] = report.scales.size();
  totals_json["ok"] = totals.results[0];
  totals_json["failed"] = totals.results[1];
  totals_json["unreachable"] = totals.results[2];
  totals_json["timed_out"] = totals.results[3];
  totals_json["stopped"] = totals.results[4];
  totals_json["plus_written"] = totals.plus_written;
  totals_json["plus_failed"] = totals.plus_failed;
  totals_json["ingredient_lines"] = totals.ingredient_lines;
  totals_json["totals_lines"] = totals.totals_lines;
  // The ordered JSON type keeps keys in the order they are assigned, so moving these lines changes
  // the layout of the file.
  Json json;
  json["fleet_file"] = report.fleet_file;
  json["started_at"] = IsoUtcTime(report.started);
  json["seconds"] = report.seconds;
  json["stopped"] = report.stopped;
  json["totals"] = std::move(totals_json);
  json["scales"] = std::move(scales);
  // Indents by two and leaves UTF-8 unescaped. Bytes that are not valid UTF-8, which may come from
  // a run's own text, become the replacement character; by default dump would throw and the whole
  // result would be lost.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// True for a report without outcomes, as no scale in it failed.
bool AllOk(const FleetReport& report) {
  for (const ScaleOutcome& outcome : report.outcomes) {
    if (Judge(outcome).result != ScaleResult::kOk) return false;
  }
  return true;
}

}  // namespace velk::fleet
