/*
 * Turns the JSON text of a run summary into a RunSummary. ReadRunSummary loads the file and hands
 * its text to ParseRunSummary, which checks the required keys and then fills the result through
 * small lookups that give 0 or false for a missing or mistyped optional key. The caller's summary
 * is written only once those checks have passed.
 */
#include "fleet/summary_reader.h"

#include <nlohmann/json.hpp>

#include "platform/paths.h"

namespace velk::fleet {
namespace {

using Json = nlohmann::json;

// A summary lists each failed record and skipped line; a million of them stay below this.
constexpr size_t kMaxSummaryBytes = 256u << 20;

int64_t Count(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_array()) return static_cast<int64_t>(it->size());
  // A fraction such as 3.0, a string or null gives 0.
  return it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A list's count: its own key when the summary has one (the lists stop at their first entries),
// else the list's length.
int64_t ListCount(const Json& object, const char* count_key, const char* list_key) {
  // A count key that is there wins whatever the list holds; if it is no integer the result is 0,
  // not the list's length.
  return object.contains(count_key) ? Count(object, count_key) : Count(object, list_key);
}

bool Flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The pointer goes into `sections`, so it holds only while that vector is unchanged; of duplicate
// names the first wins.
const SectionSummary* RunSummary::Section(std::string_view name) const {
  for (const SectionSummary& section : sections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

Status ParseRunSummary(std::string_view text, RunSummary* summary) {
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return Status::Invalid("the run summary is not a JSON object");
  }
  auto connected = json.find("connected");
  auto state = json.find("state");
  auto exit_status = json.find("exit_status");
  // A state that is no string makes this false, and is refused just below.
  const bool ended = state == json.end() || (state->is_string() && *state == kEnded);
  if (connected == json.end() || !connected->is_boolean() ||
      (state != json.end() && !state->is_string()) ||
      (ended && (exit_status == json.end() || !exit_status->is_number_integer()))) {
    return Status::Invalid("the run summary lacks \"connected\" or \"exit_status\"");
  }
  *summary = RunSummary();
  summary->connected = connected->get<bool>();
  if (!ended) summary->state = state->get<std::string>();
  // Before the end, exit_status keeps its default 0 even if the text holds a number.
  if (ended) summary->exit_status = exit_status->get<int>();
  if (auto seconds = json.find("seconds"); seconds != json.end() && seconds->is_number()) {
    summary->seconds = seconds->get<double>();
  }
  if (auto sections = json.find("sections"); sections != json.end() && sections->is_array()) {
    for (const Json& item : *sections) {
      // The const operator[] needs an existing key, so contains comes first; an unnamed section is
      // dropped without failing the whole summary.
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) continue;
      SectionSummary section;
      section.name = item["name"].get<std::string>();
      section.ran = Flag(item, "ran");
      section.failed = Flag(item, "failed");
      section.lines = Count(item, "lines");
      section.written = Count(item, "written");
      section.failed_records = ListCount(item, "failed_count", "failed_records");
      section.skipped = ListCount(item, "skipped_count", "skipped");
      section.plus_downloaded = Count(item, "plus_downloaded");
      section.command_38_sent = Flag(item, "command_38_sent");
      summary->sections.push_back(std::move(section));
    }
  }
  summary->json = std::string(text);
  return Status();
}

Status ReadRunSummary(FileSystem& files, const std::string& path, RunSummary* summary) {
  std::string text;
  const Status status = files.ReadFile(Utf8Path(path), &text, kMaxSummaryBytes);
  if (!status.ok()) return Status::Error("no run summary (" + status.Reason() + ")");
  return ParseRunSummary(text, summary);
}

}  // namespace velk::fleet
