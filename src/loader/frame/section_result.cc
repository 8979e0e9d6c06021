/*
 * Keeps the figures of lines and records an upload could not load, and turns a section's result
 * into one line of text. The two Add methods run while the section works; SectionSummaryLine then
 * picks a formatter by the result's kind and adds the failure clause if the result is marked
 * failed. The formatters only read, so the line tells no more than was stored before the call.
 */
#include "loader/frame/section_result.h"

#include <utility>

namespace velk {
namespace {

// The standard error line names this many line numbers of a list.
constexpr size_t kLinesNamed = 5;

// Only a count of exactly 1 takes the singular, so 0 gives "0 lines".
std::string Plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// " (lines 3, 9, 12, ...)" after a count; nothing after 0.
template <typename Entry>
std::string LineNumbers(int64_t count, const std::vector<Entry>& entries) {
  if (count == 0) return "";
  std::string text = count == 1 ? " (line " : " (lines ";
  size_t named = 0;
  for (; named < entries.size() && named < kLinesNamed; ++named) {
    if (named > 0) text += ", ";
    text += std::to_string(entries[named].line);
  }
  // Compared with the full count, not the list's size, so entries dropped by either limit show as
  // dots. With 7 entries the first five are named and 5 < 7 adds ", ..."; with 5 entries nothing
  // is added.
  if (static_cast<int64_t>(named) < count) text += ", ...";
  return text + ")";
}

std::string VerifyText(const VerifyResult& verify) {
  // Nothing is said when Verify is off, which keeps that apart from "0 verified".
  if (!verify.on) return "";
  return ", " + std::to_string(verify.verified) + " verified, " +
         Plural(verify.mismatches, "mismatch", "mismatches");
}

std::string UploadLine(const UploadResult& upload) {
  std::string line = Plural(upload.lines, "line", "lines") + " read, " +
                     Plural(upload.written, "record", "records") + " written, " +
                     std::to_string(upload.failed) + " failed" +
                     LineNumbers(upload.failed, upload.failed_records) + ", " +
                     std::to_string(upload.skipped) + " skipped" +
                     LineNumbers(upload.skipped, upload.skipped_lines);
  return line + VerifyText(upload.verify);
}

std::string TotalsLine(const TotalsResult& totals) {
  return Plural(totals.plus_downloaded, "PLU", "PLUs") + " downloaded, command 38 " +
         (totals.command_38_sent ? "sent" : "not sent");
}

std::string LabelLine(const LabelResult& label) {
  if (label.direction.empty()) return "no label moved";
  std::string line = label.direction;
  // Without a number the line goes straight from the direction to the colon. Label 4 written with
  // one text gives "Write of label 4: layout moved, 1 text moved, shop name not moved".
  if (label.label_number) line += " of label " + std::to_string(*label.label_number);
  line += ": layout ";
  line += label.layout_moved ? "moved" : "not moved";
  line += ", " + Plural(label.texts_moved, "text", "texts") + " moved, shop name ";
  line += label.shop_name_moved ? "moved" : "not moved";
  return line + VerifyText(label.verify);
}

// Why a section failed whose figures may show no failed record: "15 records written, 0 failed,
// ... 1 mismatch" and "the section failed" side by side would read as a contradiction.
std::string FailedBecause(const SectionResult& result) {
  // Stays 0 for kinds that have no VerifyResult, so their failure gets no cause added.
  int64_t mismatches = 0;
  switch (result.kind) {
    case ResultKind::kLabel:
      mismatches = result.label.verify.mismatches;
      break;
    case ResultKind::kUpload:
      mismatches = result.upload.verify.mismatches;
      break;
    case ResultKind::kNone:
    case ResultKind::kTotals:
      break;
  }
  if (mismatches == 0) return "";
  return ", as Verify read back other than written";
}

// The figures after the name; a section that has not begun has none.
std::string FiguresLine(const SectionResult& result) {
  // Only the figures of the result's own kind are read; the other two structs may hold just their
  // defaults.
  switch (result.kind) {
    case ResultKind::kTotals:
      return TotalsLine(result.totals);
    case ResultKind::kLabel:
      return LabelLine(result.label);
    case ResultKind::kUpload:
      return UploadLine(result.upload);
    case ResultKind::kNone:
      break;
  }
  return "not begun";
}

}  // namespace

void UploadResult::AddFailed(int64_t line, int32_t plu) {
  // Counted before the limit is checked: the 1001st failure makes the count 1001 while the list
  // stays at 1000.
  ++failed;
  if (failed_records.size() < kMaxListedLines) failed_records.push_back({line, plu});
}

void UploadResult::AddSkipped(int64_t line, std::string reason) {
  ++skipped;
  // The reason is moved only into an entry that is kept; past the limit it is dropped with the
  // argument.
  if (skipped_lines.size() < kMaxListedLines) skipped_lines.push_back({line, std::move(reason)});
}

std::string SectionSummaryLine(const SectionResult& result) {
  std::string line = result.name + ": " + FiguresLine(result);
  // The failed mark must be set before this call, or the line ends after the figures.
  if (result.failed) line += "; the section failed" + FailedBecause(result);
  return line;
}

}  // namespace velk
