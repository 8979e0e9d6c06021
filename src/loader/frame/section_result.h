// What one section did: the figures that the run summary (VELKCONS_SUMMARY) and the section's
// summary line on standard error both tell. A section fills them as it works; the driver adds
// the outcome once the section has returned.
#ifndef VELKCONS_LOADER_FRAME_SECTION_RESULT_H_
#define VELKCONS_LOADER_FRAME_SECTION_RESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sections/section_names.h"

namespace velk {

// The lists keep the first this many entries; their counts go on past it, so that a file of a
// million bad lines cannot fill the memory.
constexpr size_t kMaxListedLines = 1000;

struct FailedRecord {
  int64_t line;
  int32_t plu;
};

struct SkippedLine {
  int64_t line;
  std::string reason;  // UTF-8, as standard error says it
};

// Verify=Yes: what reading the written records back from the scale found.
struct VerifyResult {
  bool on = false;
  int64_t verified = 0;  // records read back and compared
  // Fields that read back other than written, and one for each record that could not be read
  // back at all.
  int64_t mismatches = 0;
};

// PLUData and Ingredient: one data line is one record.
struct UploadResult {
  int64_t lines = 0;    // data lines read
  int64_t written = 0;  // records the scale accepted
  // Records not loaded: the scale did not accept the write, or (Ingredient) could not give the
  // record to rewrite.
  int64_t failed = 0;
  std::vector<FailedRecord> failed_records;
  int64_t skipped = 0;  // lines that gave no record
  std::vector<SkippedLine> skipped_lines;
  VerifyResult verify;
  // The data file was absent, could not be opened, or could not be read to its end.
  bool file_unread = false;

  void AddFailed(int64_t line, int32_t plu);
  void AddSkipped(int64_t line, std::string reason);
};

// PluReport.
struct TotalsResult {
  int64_t plus_downloaded = 0;  // lines in the report
  bool command_38_sent = false;
  std::string report_copy;  // the report's dated copy (UTF-8 path); empty when none was kept
};

// PrintLabel.
struct LabelResult {
  std::string direction;  // "Read" or "Write"; empty until the operation is known
  std::optional<int32_t> label_number;
  bool layout_moved = false;
  int texts_moved = 0;
  bool shop_name_moved = false;
  VerifyResult verify;  // of a Write
};

// A key whose value a section refused: the section of its file, in brackets, and its name. Which
// file holds it follows from the section of the run that reads it (loader/run/setting_table.h).
struct RefusedKey {
  std::string section;
  std::string name;
};

struct SectionResult {
  std::string name;  // in sections/section_names.h; empty until the section begins
  ResultKind kind = ResultKind::kNone;  // which of the figures below it reports
  bool ran = false;                     // switched on
  bool failed = false;
  int32_t error_flag = 0;
  UploadResult upload;
  TotalsResult totals;
  LabelResult label;
  // The key whose value ended the section, when a refused value did. The section ends at its
  // refusal: the last line it says on standard output, or its last box, is the refusal's.
  std::optional<RefusedKey> refused_key;
};

// The section's line on standard error, without its line end, as in
// "PLUData: 12 lines read, 10 records written, 1 failed (line 3), 1 skipped (line 5)".
std::string SectionSummaryLine(const SectionResult& result);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_SECTION_RESULT_H_
