// The frame every section shares: its start line, the run switch, the executing line and the
// error policy, and the endings that more than one section shares. Helpers report what happened;
// the sections and this frame decide what the operator sees and set ErrorFlag.
#ifndef VELKCONS_LOADER_FRAME_SECTION_FRAME_H_
#define VELKCONS_LOADER_FRAME_SECTION_FRAME_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "loader/frame/data_file.h"
#include "loader/frame/plu_label_designation.h"
#include "loader/frame/section_context.h"
#include "loader/frame/section_result.h"
#include "sections/section_names.h"

namespace velk {

// The operator's box for a label designation that names no label format: the uploads' `Label
// Format`, the label format file's NumberLabel.
inline constexpr std::string_view kBadDesignationMessage =
    "Некорректное обозначение этикетки. Ошибка!";

// Standard error's line when a section cannot create its report file or open an upload's data
// file.
inline constexpr std::string_view kCannotOpenLine = "Could not open file.\n";

// The path of VelkCons.ini in the working directory.
std::filesystem::path ConfigPath(const SectionContext& context);

// Writes the start line, clears ErrorFlag, names the section's result and its kind, and reads the
// run switch. When the switch is not exactly "Yes" returns false: the section is off. Otherwise
// marks the result as ran, writes the executing line, sets StopOnError from Errors (exactly
// "Stop") and returns true.
bool BeginSection(SectionContext& context, const SectionNames& names);

// Ends a section on a designation that it refuses, as both uploads do: kIncorrectFormat prints
// "Incorrect label format\n", sets ErrorFlag to 1 and requests termination; any other verdict
// sets ErrorFlag to 1 and then shows the operator the invalid-designation box.
void RefuseLabelDesignation(SectionContext& context, PluLabelVerdict verdict);

// The section's file at `path` cannot be opened: "Could not open file.\n" on standard error,
// then a line with the path and the reason, and ErrorFlag 1.
void CouldNotOpen(SectionContext& context, const std::filesystem::path& path,
                  const Status& why);

// The section's file at `path` is absent: `line` (its "... is absent\n" line) on standard
// output, then a line on standard error with the path and why nothing is read there, and
// ErrorFlag 1.
void FileAbsent(SectionContext& context, std::string_view line, const std::filesystem::path& path);

// Opens an upload's data file. When no file is at the path: "PLU file is absent\n" on standard
// output (both uploads say so). When it cannot be opened (something other than a regular file
// is there, or it cannot be read): CouldNotOpen. Either sets ErrorFlag to 1, notes the file as
// unread in the section's result and returns false.
bool OpenDataFile(SectionContext& context, DataFile& file);

// Verify in `config_section`: exactly "Yes" (default "No") makes the section read back what it
// wrote; `verify` notes it for the summary. True when on.
bool ReadVerify(SectionContext& context, std::string_view config_section, VerifyResult* verify);

// ErrorFlag after an upload that skipped lines, whose data file could not be read to its end,
// or whose records read back other than written (Verify=Yes): 1, unless it already holds
// another failure.
void NoteSkippedLines(SectionContext& context, const DataFile& file);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_SECTION_FRAME_H_
