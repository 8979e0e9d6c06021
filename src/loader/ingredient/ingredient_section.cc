#include "loader/ingredient/ingredient_section.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/data_file.h"
#include "loader/frame/in_flight_window.h"
#include "loader/frame/plu_label_designation.h"
#include "loader/frame/section_frame.h"
#include "loader/frame/text_rules.h"
#include "loader/ingredient/ingredient_pipeline.h"
#include "loader/ingredient/ingredient_upload.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

// The INI section of VelkCons.ini that both uploads read, [PLU_Data].
constexpr std::string_view kIniSection = kPluDataSection;

}  // namespace

void IngredientSection(SectionContext& context) {
  if (!BeginSection(context, kIngredientNames)) return;
  const std::filesystem::path config = ConfigPath(context);

  // Only the verdict matters here: the records keep the label format the scale holds. A short
  // value that names no label format is accepted.
  PluLabelVerdict verdict =
      JudgePluLabelDesignation(
          Trim(ReadProfileString(context.files, config, kIniSection, "Label Format", "17")))
          .verdict;
  if (verdict == PluLabelVerdict::kIncorrectFormat || verdict == PluLabelVerdict::kInvalid) {
    context.result.refused_key = RefusedKey{std::string(kIniSection), "Label Format"};
    RefuseLabelDesignation(context, verdict);
    return;
  }

  bool time_print = ReadProfileInt(context.files, config, kIniSection, "Time Print", 0) != 0;
  std::string file_name =
      ReadProfileString(context.files, config, kIniSection, "IngredFile", "Ingred.txt");
  char delimiter =
      FieldDelimiter(ReadProfileString(context.files, config, kIniSection, "Delimiter", ";"));

  const bool verify = ReadVerify(context, kIniSection, &context.result.upload.verify);

  DataFile file(context, file_name, kIngredientFilePiece);
  file.set_delimiter(delimiter);
  if (!OpenDataFile(context, file)) return;
  IngredientUpload upload(context, file, delimiter, time_print, verify);
  bool ended = false;
  // A read-back needs the link to itself: with Verify the lines go one at a time.
  std::optional<InFlightWindow> window;
  if (!verify) window.emplace(context.link, InFlightWindow::Reach::kRecords);
  if (window && window->pipelined()) {
    PipelinedIngredientUpload pipelined(upload, *window, context);
    while (file.Next()) {
      ++context.result.upload.lines;
      if (!pipelined.Line()) {
        ended = true;
        break;
      }
    }
    // The operator ended the program: what is in flight goes unjudged.
    if (context.flags.operator_ended) return;
    // A write still in flight may fail, and end the section at its line.
    if (!pipelined.Finish() || file.halted()) ended = true;
  } else {
    while (file.Next()) {
      ++context.result.upload.lines;
      if (!upload.Transfer()) {
        ended = true;
        break;
      }
    }
  }
  if (context.flags.operator_ended) return;
  if (ended) {
    file.Close();
    context.flags.error_flag = 1;
    context.prompts.ShowMessage("Ошибка записи информации в весы! Проверьте данные!");
    return;
  }
  file.Close();
  NoteSkippedLines(context, file);
  if (context.result.upload.failed > 0) context.flags.error_flag = 1;
  context.out << kIngredientNames.end_line << std::flush;
}

}  // namespace velk
