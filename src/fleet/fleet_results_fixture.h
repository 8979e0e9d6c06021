// For tests: the JSON results of a store's fleet of a dozen scales over 30 nights, as
// `velkfleet --json` writes them: ok, failed, unreachable, timed out, stopped, a scale added
// last night, and one whose name, host and cause are HTML.
#ifndef VELKCONS_FLEET_FLEET_RESULTS_FIXTURE_H_
#define VELKCONS_FLEET_FLEET_RESULTS_FIXTURE_H_

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velk::fleet::fixture {

// Nights count from 0, so the newest is 29. NightStamp knows only November and December, which
// sets a bound on raising this.
inline constexpr int kNights = 30;
// Each hostile text breaks out of a different place: this one is a tag in plain content, the host
// closes a quoted attribute, and the cause closes a table cell.
inline const std::string kHostileName = "<img src=x onerror=alert(1)>";
inline const std::string kHostileHost = "\"><b>bold</b>";
inline const std::string kHostileCause =
    "PLUData failed: writing PLU 8</td><script>alert(2)</script>";
inline const std::string kRefused = "could not connect: Connection refused";
inline const std::string kWriteFailed =
    "PLUData failed: ..\\plufile.txt line 8: writing PLU 8 into the scale failed";

// The names in the page's order: failed (and timed out) first, then unreachable, stopped, ok.
inline const std::vector<std::string> kPageOrder = {"bakery", kHostileName, "fish",   "deli",
                                                    "meat",   "kassa1",     "kassa2", "kassa3",
                                                    "kassa4", "kassa5",     "kassa6", "newcomer"};

// "2026-11-23T01:30:00Z" for night 0 up to "2026-12-22T01:30:00Z" for night 29.
inline std::string NightStamp(int night) {
  // Counted in days from the start of November: night 7 is day 30, still November, and night 8 is
  // day 31, which becomes December 1.
  const int day = 23 + night;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2026-%02d-%02dT01:30:00Z", day > 30 ? 12 : 11,
                day > 30 ? day - 30 : day);
  return stamp;
}

// The result of night `night` of kNights (the last is the newest).
inline std::string NightResult(int night) {
  using Json = nlohmann::ordered_json;
  const bool tonight = night == kNights - 1;
  Json scales = Json::array();
  // Appends one row. Counts and summary follow from `result` alone, so a caller cannot make a row
  // that contradicts itself.
  auto add = [&](const std::string& name, const std::string& host, const std::string& result,
                 const std::string& reason) {
    // A timed out scale counts as one that ran, so its row has counts and a summary like a failed
    // one.
    const bool ran = result != "unreachable" && result != "stopped";
    Json row;
    row["name"] = name;
    row["host"] = host;
    row["port"] = nullptr;
    row["folder"] = "/srv/store/" + name;
    row["result"] = result;
    row["reason"] = reason;
    // An ok row has 120 written and 1 failed, so a failed PLU alone does not stand for a failed
    // scale; other rows that ran have 7 and 2.
    row["plus_written"] = ran ? Json(result == "ok" ? 120 : 7) : Json(nullptr);
    row["plus_failed"] = ran ? Json(result == "ok" ? 1 : 2) : Json(nullptr);
    row["totals_lines"] = ran ? Json(5) : Json(nullptr);
    row["command_38_sent"] = ran ? Json(true) : Json(nullptr);
    // The path holds the name as it is, so the HTML in the hostile name turns up here as well.
    row["output"] = {{"err", "/srv/store/" + name + "/velkcons-" + NightStamp(night) + ".err"}};
    // Both branches are made Json because the conditional needs one type. The two sections carry
    // different keys: only the first has a label number, only the second a skipped count.
    row["summary"] = ran ? Json{{"connected", true},
                                {"exit_status", 0},
                                {"sections",
                                 {{{"name", "PrintLabel"},
                                   {"ran", true},
                                   {"direction", "Write"},
                                   {"label_number", 17}},
                                  {{"name", "PLUData"}, {"ran", true}, {"skipped_count", 1}}}}}
                         : Json(nullptr);
    scales.push_back(std::move(row));
  };
  // The rows start with the kassa scales, unlike kPageOrder, so a page that kept the file's order
  // would not match it. The one failure here is kassa3 on night 10, long past by the last night.
  for (int i = 1; i <= 6; ++i) {
    const bool bad = i == 3 && night == 10;
    add("kassa" + std::to_string(i), "10.0.0." + std::to_string(i), bad ? "failed" : "ok",
        bad ? kWriteFailed : "");
  }
  // Unreachable on night 26, ok on 27 and 28, failed on 29: two troubles with good nights between.
  add("bakery", "10.0.0.7",
      tonight                ? "failed"
      : night == kNights - 4 ? "unreachable"
                             : "ok",
      tonight                ? kWriteFailed
      : night == kNights - 4 ? kRefused
                             : "");
  // Down on nights 28 and 29, so its trouble is two nights long when the newest result is read.
  const bool deli_down = night >= kNights - 2;
  add("deli", "10.0.0.8", deli_down ? "unreachable" : "ok", deli_down ? kRefused : "");
  add(kHostileName, kHostileHost, tonight ? "failed" : "ok", tonight ? kHostileCause : "");
  add("meat", "10.0.0.10", tonight ? "stopped" : "ok",
      tonight ? "not started: the fleet run was stopped" : "");
  add("fish", "10.0.0.11", tonight ? "timed out" : "ok", tonight ? "ran past the time limit" : "");
  // Earlier nights have 11 rows and the last has 12, so rows of different nights must be matched
  // by name and not by position.
  if (tonight) add("newcomer", "10.0.0.12", "ok", "");
  Json json;
  json["fleet_file"] = "/srv/store/fleet.txt";
  json["started_at"] = NightStamp(night);
  json["seconds"] = 12.5;
  json["stopped"] = tonight;
  json["scales"] = std::move(scales);
  return json.dump(2) + "\n";
}

}  // namespace velk::fleet::fixture

#endif  // VELKCONS_FLEET_FLEET_RESULTS_FIXTURE_H_
