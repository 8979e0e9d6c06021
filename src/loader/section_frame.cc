/*
 * Holds the steps that sections share: reading their switches from VelkCons.ini, opening the data
 * file, and turning refusals and skipped lines into console text and an error flag. BeginSection
 * comes first, since it clears the flag that the other steps raise.
 */
#include "loader/section_frame.h"

#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

std::filesystem::path ConfigPath(const SectionContext& context) {
  return JoinWorkPath(context.work_dir, "VelkCons.ini");
}

bool BeginSection(SectionContext& context, const SectionNames& names) {
  context.out << names.start_line << std::flush;
  // Cleared before the switch is read, so a section that is off reports no failure. stop_on_error
  // changes only when the section is on.
  context.flags.error_flag = 0;
  const std::filesystem::path config = ConfigPath(context);
  if (ReadProfileString(context.files, config, names.config_section, names.switch_key, "No") !=
      "Yes") {
    return false;
  }
  context.out << names.executing_line << std::flush;
  // Anything but "Stop", a missing key included, means continue.
  context.flags.stop_on_error = ReadProfileString(context.files, config, names.config_section,
                                                  "Errors", "Continue") == "Stop";
  return true;
}

void RefuseLabelDesignation(SectionContext& context, PluLabelVerdict verdict) {
  // Set before either prompt, so the failure stands whatever the prompt leads to.
  context.flags.error_flag = 1;
  if (verdict == PluLabelVerdict::kIncorrectFormat) {
    context.out << "Incorrect label format\n" << std::flush;
    context.prompts.RequestTerminate();
    return;
  }
  context.prompts.ShowMessage("Некорректное обозначение этикетки. Ошибка!");
}

void CouldNotOpen(SectionContext& context, const std::filesystem::path& path,
                  const FileStatus& why) {
  context.err << kCannotOpenLine
              << PathText(path) << ": " << why.Reason() << "\n"
              << std::flush;
  context.flags.error_flag = 1;
}

bool OpenDataFile(SectionContext& context, SectionDataFile& file) {
  switch (file.Open()) {
    case DataFileOpening::kOpened:
      return true;
    case DataFileOpening::kAbsent:
      context.out << "PLU file is absent\n" << std::flush;
      context.flags.error_flag = 1;
      return false;
    case DataFileOpening::kCannotOpen:
      CouldNotOpen(context, file.path(), file.open_error());
      return false;
  }
  return false;
}

void NoteSkippedLines(SectionContext& context, const SectionDataFile& file) {
  if (file.skipped_lines() > 0 && context.flags.error_flag == 0) context.flags.error_flag = 1;
}

}  // namespace velk
