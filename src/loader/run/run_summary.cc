/*
 * Builds the JSON text of a run summary from nested parts, one helper for each, and replaces the
 * summary file with it. The ordered JSON type keeps fields in the order in which they are added,
 * so moving a line here moves it in the output. Several values that are not known appear as null
 * instead of being left out. Which figures a section shows depends on its result kind, and the
 * diff part is added only in that mode.
 */
#include "loader/run/run_summary.h"

#include <nlohmann/json.hpp>

#include "platform/utc_time.h"

namespace velk {
namespace {

using Json = nlohmann::ordered_json;

Json VerifyJson(const VerifyResult& verify) {
  // A braced list in which each item is a pair starting with a string becomes a JSON object; an
  // item of another shape would turn the whole list into an array.
  return {{"verify", verify.on}, {"verified", verify.verified}, {"mismatches", verify.mismatches}};
}

Json UploadJson(const UploadResult& upload) {
  // Started as an array so that an upload without failures gives [] and not null.
  Json failed = Json::array();
  for (const FailedRecord& record : upload.failed_records) {
    failed.push_back({{"line", record.line}, {"plu", record.plu}});
  }
  Json skipped = Json::array();
  for (const SkippedLine& line : upload.skipped_lines) {
    skipped.push_back({{"line", line.line}, {"reason", line.reason}});
  }
  // The two counts come from their own fields, not from the lengths of the lists beside them.
  return {{"lines", upload.lines},    {"written", upload.written},
          {"failed_records", failed}, {"failed_count", upload.failed},
          {"skipped", skipped},       {"skipped_count", upload.skipped}};
}

Json SectionJson(const SectionResult& result) {
  Json section = {{"name", result.name},
                  {"ran", result.ran},
                  {"failed", result.failed},
                  {"error_flag", result.error_flag}};
  // The kind, not the name, picks the figures: a result of kind kNone ends with the four common
  // fields above.
  switch (result.kind) {
    case ResultKind::kTotals: {
      section["plus_downloaded"] = result.totals.plus_downloaded;
      section["command_38_sent"] = result.totals.command_38_sent;
      const std::string& copy = result.totals.report_copy;
      // A default-made Json is null, so an empty path reads as null and not as "". Both branches
      // must be Json for the conditional to compile.
      section["report_copy"] = copy.empty() ? Json() : Json(copy);
      break;
    }
    case ResultKind::kLabel: {
      const LabelResult& label = result.label;
      section["direction"] = label.direction.empty() ? Json() : Json(label.direction);
      section["label_number"] = label.label_number ? Json(*label.label_number) : Json();
      section["layout_moved"] = label.layout_moved;
      section["texts_moved"] = label.texts_moved;
      section["shop_name_moved"] = label.shop_name_moved;
      // update puts the verify keys directly into the section, beside its own fields, and would
      // overwrite a field of the same name.
      section.update(VerifyJson(label.verify));
      break;
    }
    case ResultKind::kUpload:
      section.update(UploadJson(result.upload));
      section.update(VerifyJson(result.upload.verify));
      break;
    case ResultKind::kNone:
      break;
  }
  return section;
}

const char* StateName(RunState state) {
  switch (state) {
    case RunState::kRunning:
      return "running";
    case RunState::kInterrupted:
      return "interrupted";
    // Leaves the switch for the final return, which gives "ended" for this state and also for a
    // value outside the enum.
    case RunState::kEnded:
      break;
  }
  return "ended";
}

// What --diff found: the lines of each section, the records with their changes, the counts.
Json DiffJson(const DiffResult& diff) {
  Json sections = Json::array();
  for (const SectionPreview& preview : diff.sections) {
    Json lines = Json::array();
    for (const std::string& line : preview.lines) {
      // Only the first kMaxListedLines lines of a section are listed, and nothing in the output
      // marks the cut.
      if (lines.size() == kMaxListedLines) break;
      lines.push_back(line);
    }
    sections.push_back({{"name", preview.name}, {"lines", lines}});
  }
  Json records = Json::array();
  for (const PreviewedWrite& write : diff.records) {
    Json changes = Json::array();
    for (const FieldMismatch& change : write.changes) {
      // Here "scale" is the value read back from the scale and "new" the one to be sent.
      changes.push_back(
          {{"field", change.field}, {"scale", change.read_back}, {"new", change.sent}});
    }
    Json record = {{"record", write.record},
                   {"sections", write.sections},
                   {"state", WriteStateName(write.state)},
                   {"changes", changes}};
    // Unlike the null fields elsewhere, "why" is absent when there is no reason to give.
    if (!write.why_unknown.empty()) record["why"] = write.why_unknown;
    records.push_back(std::move(record));
  }
  return {{"new", diff.new_records}, {"changed", diff.changed}, {"unchanged", diff.unchanged},
          {"unknown", diff.unknown}, {"refused", diff.refused}, {"sections", sections},
          {"records", records}};
}

Json LinkFiguresJson(const std::optional<LinkFigures>& figures) {
  if (!figures) return Json();
  // A fixed window has no byte bound to show, so that field is null then, whatever byte_bound
  // holds.
  return {{"window", figures->window},
          {"window_fixed", figures->fixed},
          {"bytes_in_flight_bound", figures->fixed ? Json() : Json(figures->byte_bound)},
          {"most_in_flight", figures->most_in_flight},
          {"round_trip_ms", figures->round_trip_ms}};
}

}  // namespace

std::string RunSummaryJson(const RunSummary& summary) {
  Json sections = Json::array();
  for (const SectionResult& result : summary.sections) sections.push_back(SectionJson(result));
  // The exit status is a number only once the run has ended. While it is running or interrupted
  // the field is null, since the default 0 would read as success.
  Json json = {
      {"host", summary.host},
      {"address", summary.address.empty() ? Json() : Json(summary.address)},
      {"link", summary.link.empty() ? Json() : Json(summary.link)},
      {"connected", summary.connected},
      {"link_figures", LinkFiguresJson(summary.link_figures)},
      {"state", StateName(summary.state)},
      {"exit_status", summary.state == RunState::kEnded ? Json(summary.exit_status) : Json()},
      {"stopped", summary.stopped},
      {"started_at", IsoUtcTime(summary.started_at)},
      {"seconds", summary.seconds},
      {"sections", sections}};
  // A normal run has neither key, so a reader can tell the two modes apart by whether "mode" is
  // there.
  if (summary.mode == "diff") {
    json["mode"] = summary.mode;
    json["diff"] = DiffJson(summary.diff);
  }
  // Texts from the scale or the files that are not valid UTF-8 must not cost the summary.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status WriteRunSummary(FileSystem& files, const std::filesystem::path& path,
                       const RunSummary& summary) {
  // The whole text is built before ReplaceFile is called, so a failure while building it leaves
  // the file at `path` untouched.
  return ReplaceFile(files, path, RunSummaryJson(summary)).Within(path.string());
}

}  // namespace velk
