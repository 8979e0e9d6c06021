/*
 * Opens a section and carries out the endings that sections share, all on the context passed in.
 * BeginSection has to come first, because it clears the error flag that the other helpers raise.
 * The helpers for a refused label or an unopened file tell the operator and set the flag to 1,
 * while NoteSkippedLines settles it from the figures once an upload is over.
 */
#include "loader/frame/section_frame.h"

#include <system_error>

#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

std::filesystem::path ConfigPath(const SectionContext& context) {
  return JoinWorkPath(context.work_dir, kConfigFileName);
}

bool BeginSection(SectionContext& context, const SectionNames& names) {
  context.out << names.start_line << std::flush;
  // Cleared before the switch is read, so a section that is off does not carry the previous
  // section's failure.
  context.flags.error_flag = 0;
  context.result.name = names.name;
  context.result.kind = names.result;
  const std::filesystem::path config = ConfigPath(context);
  if (ReadProfileString(context.files, config, names.config_section, names.switch_key, "No") !=
      "Yes") {
    // StopOnError is left as the last section that ran set it.
    return false;
  }
  context.result.ran = true;
  context.out << names.executing_line << std::flush;
  context.flags.stop_on_error = ReadProfileString(context.files, config, names.config_section,
                                                  "Errors", "Continue") == "Stop";
  return true;
}

void RefuseLabelDesignation(SectionContext& context, PluLabelVerdict verdict) {
  // Set ahead of the branch, so the flag is already 1 when either prompt is called.
  context.flags.error_flag = 1;
  if (verdict == PluLabelVerdict::kIncorrectFormat) {
    context.out << "Incorrect label format\n" << std::flush;
    context.prompts.RequestTerminate();
    return;
  }
  context.prompts.ShowMessage(kBadDesignationMessage);
}

void CouldNotOpen(SectionContext& context, const std::filesystem::path& path,
                  const Status& why) {
  context.err << kCannotOpenLine << PathText(path) << ": " << why.Reason() << "\n" << std::flush;
  context.flags.error_flag = 1;
}

void FileAbsent(SectionContext& context, std::string_view line, const std::filesystem::path& path) {
  context.out << line << std::flush;
  FileInfo info;
  // This look only chooses the wording. A path that exists but is no folder gets the same "no such
  // file" text as a missing one; a Stat that failed otherwise gives its own reason.
  const Status looked = context.files.Stat(path, &info);
  std::string why = looked.ok() && info.kind == FileKind::kFolder ? "a folder, not a file"
                    : looked.ok() || looked.missing()
                        ? std::make_error_code(std::errc::no_such_file_or_directory).message()
                        : looked.Reason();
  context.err << PathText(path) << ": " << why << "\n" << std::flush;
  context.flags.error_flag = 1;
}

bool OpenDataFile(SectionContext& context, DataFile& file) {
  const DataFileOpening opening = file.Open();
  // Stored on each opening, so a success also resets the note to false.
  context.result.upload.file_unread = opening != DataFileOpening::kOpened;
  switch (opening) {
    case DataFileOpening::kOpened:
      return true;
    case DataFileOpening::kAbsent:
      // The ingredient file's absence says "PLU file is absent" too; standard error names it.
      FileAbsent(context, "PLU file is absent\n", file.path());
      return false;
    case DataFileOpening::kCannotOpen:
      CouldNotOpen(context, file.path(), file.open_error());
      return false;
  }
  return false;
}

bool ReadVerify(SectionContext& context, std::string_view config_section, VerifyResult* verify) {
  verify->on = ReadProfileString(context.files, ConfigPath(context), config_section, "Verify",
                                 "No") == "Yes";
  return verify->on;
}

void NoteSkippedLines(SectionContext& context, const DataFile& file) {
  // Mismatches are read from the upload's own figures in the result, so a VerifyResult kept
  // elsewhere has no effect here.
  const bool failed =
      file.skipped_lines() > 0 || file.read_failed() || context.result.upload.verify.mismatches > 0;
  // Only 0 is replaced: a flag that already holds another value keeps it.
  if (failed && context.flags.error_flag == 0) context.flags.error_flag = 1;
}

}  // namespace velk
