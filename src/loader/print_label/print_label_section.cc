#include "loader/print_label/print_label_section.h"

#include <optional>
#include <string>
#include <utility>

#include "loader/frame/operator_prompts.h"
#include "loader/frame/read_back.h"
#include "loader/frame/section_frame.h"
#include "loader/print_label/label_layout_file.h"
#include "loader/print_label/label_texts.h"
#include "loader/print_label/number_label.h"
#include "platform/paths.h"
#include "platform/profile_editor.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

constexpr std::string_view kReadFailedMessage =
    "Ошибка! Ошибка чтения формата этикетки! Завершение приложения!";

// What the label files must hold, after the line that one is absent: a newcomer's first Read
// needs both files before the scale is asked for anything.
constexpr std::string_view kLabelFileHint =
    "PrintLabel: the label format file names the label: [Scale] NumberLabel=17 (the label's "
    "number) and Operation=Read or Write (or [LabelFormat] Operation in VelkCons.ini); for a "
    "Read these two lines will do, and the label data file must exist too, empty or not\n";
constexpr std::string_view kLabelDataFileHint =
    "PrintLabel: the label data file must exist, empty or not: a Read writes the 20 texts into "
    "it (and the shop name when its [ShopName] has DoIt=Yes); a Write sends its texts only with "
    "[TextData] DoIt=Yes and its shop name only with [ShopName] DoIt=Yes\n";

// Does not end the section: the caller has to return after it.
void Fail(SectionContext& context, std::string_view message) {
  context.prompts.ShowMessage(message);
  context.flags.error_flag = 1;
}

bool NotSaved(SectionContext& context, std::string_view which, const Status& status) {
  context.err << which << " not saved: " << status.Message() << "\n" << std::flush;
  context.flags.error_flag = 1;
  return false;
}

// Scale to file: the layout, then the texts, then both files saved. False when the section has
// ended, or the operator ended the program (neither file is then touched).
bool ReadLabel(SectionContext& context, const std::filesystem::path& config,
               const std::filesystem::path& label_file, int32_t label_number,
               int32_t* scale_result) {
  const std::filesystem::path data_file = LabelDataPath(context, config);
  // What a killed run of this section left behind.
  context.files.RemoveStaleTemporaries(label_file);
  context.files.RemoveStaleTemporaries(data_file);

  LabelLayout layout{};
  context.link.ReadLabelFormat(label_number, &layout, kOleFalse, scale_result);
  if (*scale_result != 0) {
    Fail(context, kReadFailedMessage);
    return false;
  }
  if (!LabelDataFilePresent(context, data_file)) return false;
  ProfileEditor label(context.files, label_file);
  WriteLabelLayout(label, layout);
  ProfileEditor data(context.files, data_file);
  const bool shop_name = ReadLabelTexts(context, data_file, label_file, data);
  if (context.flags.operator_ended) return false;

  // The two files belong together: both are ready on disk before either is put in place, so
  // that any failure up to then leaves both as they were.
  if (Status s = label.Prepare(); !s.ok()) return NotSaved(context, "Label file", s);
  if (Status s = data.Prepare(); !s.ok()) return NotSaved(context, "Label data file", s);
  if (Status s = label.Save(); !s.ok()) return NotSaved(context, "Label file", s);
  if (Status s = data.Save(); !s.ok()) return NotSaved(context, "Label data file", s);
  LabelResult& moved = context.result.label;
  moved.layout_moved = true;
  moved.texts_moved = kLabelTexts;
  moved.shop_name_moved = shop_name;
  return true;
}

// File to scale: the layout, then the texts, whatever the layout write gave. False when the
// section has ended.
bool WriteLabel(SectionContext& context, const std::filesystem::path& config,
                const std::filesystem::path& label_file, int32_t label_number,
                int32_t* scale_result, SentLabel* sent) {
  std::string_view bad_key;
  if (!LoadLabelLayout(context.files, label_file, label_number, &sent->layout, &bad_key)) {
    context.result.refused_key = RefusedKey{std::string(kPrintFormatSection), std::string(bad_key)};
    Fail(context, std::string(bad_key) + std::string(kBadLayoutMessage));
    return false;
  }
  context.link.WriteLabelFormat(label_number, sent->layout, scale_result);
  context.result.label.layout_moved = *scale_result == 0;
  const std::filesystem::path data_file = LabelDataPath(context, config);
  if (!LabelDataFilePresent(context, data_file)) return false;
  WriteLabelTexts(context, data_file, label_file, scale_result, sent);
  return true;
}

// Verify=Yes after a Write: the label read back as it was sent. False, after naming every
// difference, when it was not.
bool ReadBackMatches(SectionContext& context, int32_t label_number, const SentLabel& sent) {
  VerifyResult& verify = context.result.label.verify;
  const ReadBack back =
      ReadBackLabel(context.link, context.diagnostics, label_number, sent, &verify.verified);
  const std::string label = "PrintLabel: label " + std::to_string(label_number);
  if (!back.read) {
    ++verify.mismatches;
    context.err << label << " could not be read back (" << back.why_not << ")\n";
  }
  for (const FieldMismatch& mismatch : back.mismatches) {
    ++verify.mismatches;
    context.err << label << " reads back other than written: " << DescribeMismatch(mismatch)
                << "\n";
  }
  context.err << std::flush;
  if (verify.mismatches == 0) return true;
  context.flags.error_flag = 1;
  return false;
}

}  // namespace

bool LabelDataFilePresent(SectionContext& context, const std::filesystem::path& data_file) {
  if (FileExists(context.files, data_file)) return true;
  FileAbsent(context, "Label data file is absent\n", data_file);
  context.err << kLabelDataFileHint << std::flush;
  return false;
}

std::optional<LabelJob> PrepareLabelJob(SectionContext& context) {
  LabelJob job;
  job.config = ConfigPath(context);
  job.label_file = JoinWorkPath(
      context.work_dir,
      ReadProfileString(context.files, job.config, "LabelFormat", "LabelFile", "Label.lbl"));
  if (!FileExists(context.files, job.label_file)) {
    FileAbsent(context, "Label file is absent\n", job.label_file);
    context.err << kLabelFileHint << std::flush;
    return std::nullopt;
  }

  const std::optional<int32_t> label_number = LabelNumberFromDesignation(
      ReadProfileString(context.files, job.label_file, "Scale", "NumberLabel", ""));
  if (!label_number) {
    context.result.refused_key = RefusedKey{"Scale", "NumberLabel"};
    Fail(context, kBadDesignationMessage);
    return std::nullopt;
  }
  job.label_number = *label_number;
  context.result.label.label_number = *label_number;

  // The configuration's operation, when given, overrides the label format file's.
  job.operation = ReadProfileString(context.files, job.label_file, "Scale", "Operation", "");
  std::string configured =
      ReadProfileString(context.files, job.config, "LabelFormat", "Operation", "");
  if (!configured.empty()) job.operation = configured;
  if (job.operation != "Read" && job.operation != "Write") {
    context.result.refused_key =
        RefusedKey{configured.empty() ? "Scale" : "LabelFormat", "Operation"};
    Fail(context, kBadOperationMessage);
    return std::nullopt;
  }
  context.result.label.direction = job.operation;
  return job;
}

void PrintLabelSection(SectionContext& context) {
  if (!BeginSection(context, kPrintLabelNames)) return;
  const std::optional<LabelJob> job = PrepareLabelJob(context);
  if (!job) return;

  int32_t scale_result = 0;
  bool go_on = false;
  SentLabel sent;
  const bool write = job->operation == "Write";
  const bool verify = write && ReadVerify(context, "LabelFormat", &context.result.label.verify);
  if (write) {
    go_on =
        WriteLabel(context, job->config, job->label_file, job->label_number, &scale_result, &sent);
  } else {
    go_on = ReadLabel(context, job->config, job->label_file, job->label_number, &scale_result);
  }
  if (!go_on) return;

  // Always 0 after a Read, since ReadLabel stops on anything else. After a Write it is the result
  // of the last record sent: a layout result of 3 followed by a text result of 0 passes.
  if (scale_result != 0) {
    Fail(context, kConnectFailedText);
    return;
  }
  if (verify && !ReadBackMatches(context, job->label_number, sent)) return;
  context.out << kPrintLabelNames.end_line << std::flush;
}

}  // namespace velk
