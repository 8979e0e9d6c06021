/*
 * Reads the JSON results of past velkfleet runs back into FleetRun values for the status page.
 * ReadFleetHistory takes the result file and then its dated copies, lets ParseFleetRun check and
 * convert each one, and hands the runs over oldest first. The small readers at the top turn a
 * missing or mistyped field into an empty value, so a summary that lacks some fields still gives a
 * row. A file that cannot be used costs a message on `err`, not the other runs.
 */
#include "fleet/fleet_history.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/dated_copies.h"
#include "platform/paths.h"

namespace velk::fleet {
namespace {

using Json = nlohmann::json;

// A result of 10,000 scales with their summaries is some tens of MiB.
constexpr size_t kMaxResultBytes = size_t{512} << 20;

std::string StringOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only whole JSON numbers count: 3 is taken, while 3.0 or "3" gives nothing, which keeps "not
// known" apart from 0.
std::optional<int64_t> CountOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::optional<bool> FlagOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The section of that name in a row's VelkCons summary, when it ran.
const Json* RanSection(const Json& row, std::string_view name) {
  // The pointer returned leads into `row` and is good only as long as that is. Null covers a
  // missing or malformed summary as well as a section that did not run.
  auto summary = row.find("summary");
  if (summary == row.end() || !summary->is_object()) return nullptr;
  auto sections = summary->find("sections");
  if (sections == summary->end() || !sections->is_array()) return nullptr;
  for (const Json& section : *sections) {
    if (section.is_object() && StringOf(section, "name") == name &&
        FlagOf(section, "ran").value_or(false)) {
      return &section;
    }
  }
  return nullptr;
}

// Skipped lines by their count, or by the length of their list in a summary without counts.
std::optional<int64_t> SkippedOf(const Json& section) {
  if (auto count = CountOf(section, "skipped_count")) return count;
  auto list = section.find("skipped");
  if (list != section.end() && list->is_array()) return static_cast<int64_t>(list->size());
  return std::nullopt;
}

// Empty when PrintLabel did not run, "failed" when it did and failed, otherwise text such as
// "label 5 read". Any direction other than "Read" is worded as written.
std::string LabelsOf(const Json& row) {
  const Json* labels = RanSection(row, "PrintLabel");
  if (labels == nullptr) return {};
  if (FlagOf(*labels, "failed").value_or(false)) return "failed";
  std::string text = "label";
  if (auto number = CountOf(*labels, "label_number")) text += " " + std::to_string(*number);
  const std::string direction = StringOf(*labels, "direction");
  return text + (direction == "Read" ? " read" : " written");
}

ScaleRun ScaleRunOf(const Json& row) {
  ScaleRun scale;
  scale.name = StringOf(row, "name");
  scale.host = StringOf(row, "host");
  scale.folder = StringOf(row, "folder");
  scale.result = StringOf(row, "result");
  scale.reason = StringOf(row, "reason");
  scale.plus_written = CountOf(row, "plus_written");
  scale.plus_failed = CountOf(row, "plus_failed");
  if (const Json* plus = RanSection(row, "PLUData")) scale.plus_skipped = SkippedOf(*plus);
  // The row's failed PLUs hold the skipped lines too: the page names them apart.
  if (scale.plus_failed && scale.plus_skipped) {
    // With 6 failed of which 2 were skipped, 4 remain. The floor of 0 covers a summary whose
    // skipped lines outnumber the row's failures; if either count is missing, the failed count
    // stays as it was read.
    scale.plus_failed = std::max<int64_t>(0, *scale.plus_failed - *scale.plus_skipped);
  }
  scale.totals_lines = CountOf(row, "totals_lines");
  scale.command_38_sent = FlagOf(row, "command_38_sent");
  scale.labels = LabelsOf(row);
  if (auto output = row.find("output"); output != row.end() && output->is_object()) {
    scale.output = StringOf(*output, "err");
  }
  return scale;
}

// The seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", a real day and time; nothing for another
// text.
std::optional<int64_t> UtcSeconds(std::string_view text) {
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kForm.size()) return std::nullopt;
  for (size_t i = 0; i < kForm.size(); ++i) {
    // A 'd' in the form stands for a digit; each other character must match itself. The equal
    // length checked above keeps the index inside both texts.
    if (kForm[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kForm[i]) {
      return std::nullopt;
    }
  }
  // Reads two digits at a position; the year takes two such pairs, so "2026" is 20 * 100 + 26.
  auto number = [&](size_t pos) { return (text[pos] - '0') * 10 + (text[pos + 1] - '0'); };
  using namespace std::chrono;
  const year_month_day date{year(number(0) * 100 + number(2)),
                            month(static_cast<unsigned>(number(5))),
                            day(static_cast<unsigned>(number(8)))};
  // The digits may still name no real day, such as February 30, which date.ok() refuses. A second
  // of 60 is refused too.
  if (!date.ok() || number(11) > 23 || number(14) > 59 || number(17) > 59) return std::nullopt;
  // Dividing the days since 1970 by one second gives a plain count of seconds:
  // "1970-01-02T00:01:05Z" becomes 86400 + 65 = 86465.
  return sys_days(date).time_since_epoch() / 1s + number(11) * 3600 + number(14) * 60 + number(17);
}

}  // namespace

// On failure `run` may be partly filled, so it is to be used only when the status is ok.
Status ParseFleetRun(std::string_view text, FleetRun* run) {
  // Parsing without exceptions gives a discarded value for bad text. That is no object either, so
  // the next check catches both cases.
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return Status::Invalid("not a JSON object");
  run->started_at = StringOf(json, "started_at");
  const std::optional<int64_t> started = UtcSeconds(run->started_at);
  if (!started) return Status::Invalid("no \"started_at\" of the form 2026-12-22T01:30:00Z");
  auto scales = json.find("scales");
  if (scales == json.end() || !scales->is_array()) {
    return Status::Invalid("no list of \"scales\"");
  }
  run->started = *started;
  run->fleet_file = StringOf(json, "fleet_file");
  run->stopped = FlagOf(json, "stopped").value_or(false);
  if (auto seconds = json.find("seconds"); seconds != json.end() && seconds->is_number()) {
    run->seconds = seconds->get<double>();
  }
  run->scales.clear();
  for (const Json& row : *scales) {
    // Name and result are the fields a row cannot do without, and one row lacking them refuses the
    // whole run. The number in the message counts from 1: with two rows taken, the bad one is
    // scale 3.
    if (!row.is_object() || StringOf(row, "name").empty() || StringOf(row, "result").empty()) {
      return Status::Invalid("scale " + std::to_string(run->scales.size() + 1) +
                             " has no name or result");
    }
    run->scales.push_back(ScaleRunOf(row));
  }
  return Status();
}

bool ReadFleetHistory(FileSystem& files, const std::string& path, size_t most,
                      std::vector<FleetRun>* runs, std::ostream& err) {
  const std::filesystem::path file = Utf8Path(path);
  std::vector<std::filesystem::path> paths;
  // The current result goes first, ahead of its dated copies, so it is among the files tried
  // before the limit is reached.
  if (FileExists(files, file)) paths.push_back(file);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const Status listed = ListDatedCopies(files, folder, file.filename(), &paths);
  // A folder that cannot be listed is reported, and the work goes on with the paths found so far.
  if (!listed.ok()) err << "velkfleet: " << PathText(folder) << ": " << listed.Message() << '\n';
  std::string previous;
  std::vector<FleetRun> newest_first;
  for (const std::filesystem::path& name : paths) {
    // Only runs that were taken count towards `most`; repeated and unreadable files do not use up
    // a place. The limit follows the order of the files, before the sort by start time.
    if (newest_first.size() == most) break;
    std::string text;
    Status status = files.ReadFile(name, &text, kMaxResultBytes);
    // A file with the same text as the one just before it is the same run under another name, as
    // when the current result also has a dated copy; it is passed over without a message.
    if (status.ok() && text != previous) {
      FleetRun run;
      status = ParseFleetRun(text, &run);
      if (status.ok()) newest_first.push_back(std::move(run));
    }
    previous = std::move(text);
    if (!status.ok()) {
      err << "velkfleet: " << PathText(name) << ": " << status.Message()
          << "; left out of the status page\n";
    }
  }
  // The files are newest first by their names; their runs' own times decide.
  std::stable_sort(newest_first.begin(), newest_first.end(),
                   [](const FleetRun& a, const FleetRun& b) { return a.started > b.started; });
  // Walking the sorted list backwards turns newest first into oldest first: runs of 10:00 and
  // 09:00 come out as 09:00, 10:00. Whatever `runs` held before is replaced.
  runs->assign(std::make_move_iterator(newest_first.rbegin()),
               std::make_move_iterator(newest_first.rend()));
  return !runs->empty();
}

}  // namespace velk::fleet
