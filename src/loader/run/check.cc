/*
 * Runs each section of the section table over a PreviewLink that ends in an EmptyScale, and prints
 * the problems found and what the section would do. RunCheck makes one CheckRun and hands it to
 * every table entry's check step. Such a step gets a SectionPreview, may add lines to it, and
 * passes it to Show with a plan line built from the preview's result. Show prints both and adds
 * the lines to the shared problem count, from which RunCheck takes the exit status. Lines
 * therefore have to be added before Show is called.
 */
#include "loader/run/check.h"

#include <algorithm>
#include <optional>

#include "loader/frame/section_frame.h"
#include "loader/plu_report/report_settings.h"
#include "loader/print_label/label_texts.h"
#include "loader/print_label/print_label_section.h"
#include "loader/run/config_places.h"
#include "loader/run/label_copy_notes.h"
#include "loader/run/section_preview.h"
#include "loader/run/setting_table.h"
#include "loader/run/setting_warnings.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

// What PluReport needs before it asks the scale for anything: the report's place and the
// archive's keys.
void CheckReport(SectionContext& context, std::optional<ReportSettings>* settings) {
  // Returning here leaves `settings` empty, which ReportPlan tests before it reads a path from it.
  if (!BeginSection(context, kPluReportNames)) return;
  // The settings are built inside the caller's optional, as ReportPlan still needs them after the
  // preview has ended.
  const ReportSettings& report =
      settings->emplace(ReadReportSettings(context.files, context.work_dir, ConfigPath(context)));
  FileInfo info;
  context.files.Stat(report.report, &info);
  FileInfo folder;
  context.files.Stat(report.report.parent_path(), &folder);
  // The folder is judged first, so the report's path gets at most one line. A report that does not
  // exist yet passes, as does a regular file.
  if (folder.kind != FileKind::kFolder) {
    context.err << PathText(report.report) << ": its folder does not exist\n";
  } else if (info.kind == FileKind::kFolder) {
    context.err << PathText(report.report) << ": a folder, not a file\n";
  } else if (info.kind == FileKind::kOther) {
    context.err << PathText(report.report) << ": not a regular file\n";
  }
  // An empty archive means that no copy is kept, so neither the keep count nor the folder matters
  // then.
  if (report.archive.empty()) return;
  if (!report.keep) context.err << BadArchiveKeepLine(report) << "\n";
  // `info` is used again, now for the archive. A missing archive passes; only something that
  // exists and is not a folder is named.
  context.files.Stat(report.archive, &info);
  if (info.kind != FileKind::kMissing && info.kind != FileKind::kFolder) {
    context.err << PathText(report.archive) << ": the archive is not a folder\n";
  }
}

// A section that ends on its first refusal names one problem a run; the files it would need
// after that one are named now as well, so that one --check finds them all.
void NameAbsentFiles(FileSystem& files, const std::filesystem::path& work_dir,
                     SectionPreview& preview) {
  if (!preview.refused) return;
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  for (const SettingSection& section : SettingTable()) {
    // A section is matched by its owner's name, and only keys of the configuration file are looked
    // at, since the paths below are read from that file.
    if (section.file != SettingFile::kConfig || section.owner->name != preview.name) continue;
    for (const SettingKey& key : section.keys) {
      if (key.kind != SettingKind::kFile) continue;
      // An unset key yields its default, so the default file is looked for just as a configured
      // one is.
      const std::filesystem::path path = JoinWorkPath(
          work_dir, ReadProfileString(files, config, section.header, key.name, key.default_value));
      const std::string shown = PathText(path);
      // The colon keeps a path from matching a longer one: "/work/a.txt" is not taken as named by
      // "/work/a.txt.old: ...". Lines added by this loop count too, so two keys that give the same
      // absent file yield one line.
      const bool named =
          std::any_of(preview.lines.begin(), preview.lines.end(),
                      [&](const std::string& line) { return line.starts_with(shown + ":"); });
      if (named || FileExists(files, path)) continue;
      preview.lines.push_back(shown + ": " + key.what + " is absent as well");
    }
  }
}

std::string ReportPlan(const SectionPreview& preview,
                       const std::optional<ReportSettings>& settings) {
  if (!preview.result.ran || !settings) return "PluReport: off";
  std::string plan = "PluReport: would download the totals into " + PathText(settings->report);
  if (settings->archive.empty()) {
    plan += ", keep no copy";
  } else {
    // The count is printed from its text, so a value that CheckReport has just reported as bad
    // still shows in the plan.
    plan += ", keep a copy in " + PathText(settings->archive) + " (ArchiveKeep " +
            settings->keep_text + ")";
  }
  return plan + ", then send command 38";
}

// The steps before PrintLabel's transfer, and for a Read the label data file: a Read is never
// previewed, as it writes the label files.
void CheckLabelRead(SectionContext& context, std::optional<LabelJob>* job) {
  // `job` stays empty when the section does not begin. LabelPlan tells that case from a failed
  // preparation by looking at the result's `ran` first.
  if (!BeginSection(context, kPrintLabelNames)) return;
  *job = PrepareLabelJob(context);
  // A Write stops here as well, because CheckPrintLabel previews it again from the start with the
  // section's own run.
  if (!*job || (*job)->operation != "Read") return;
  LabelDataFilePresent(context, LabelDataPath(context, (*job)->config));
}

// Adds each of `more` that `lines` does not hold yet, in its order.
void AddMissing(std::vector<std::string> more, std::vector<std::string>* lines) {
  // Whole lines are compared, so a refusal is dropped as a repeat only when its wording equals the
  // line already held. Repeats within `more` are dropped too, as `lines` grows during the loop.
  for (std::string& line : more) {
    if (std::find(lines->begin(), lines->end(), line) == lines->end()) {
      lines->push_back(std::move(line));
    }
  }
}

// "1 line", "2 lines".
std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string LabelPlan(FileSystem& files, const std::filesystem::path& work_dir,
                      const SectionPreview& preview, const std::optional<LabelJob>& job) {
  const LabelResult& label = preview.result.label;
  // This test has to come before the next one: `job` is also empty for a section that is switched
  // off.
  if (!preview.result.ran) return "PrintLabel: off";
  if (!job || preview.refused) return "PrintLabel: would end before it moves anything";
  std::string data_name;
  const std::filesystem::path data_file =
      LabelFilePath(files, work_dir, SettingFile::kLabelData, &data_name);
  const std::string which = " of label " + std::to_string(job->label_number) + ": ";
  // An empty reason means that the shop name moves. Otherwise the text is joined straight on to
  // "no shop name", so it brings its own separator.
  const std::string shop_off = ShopNameOffReason(files, data_file, data_name);
  // The preview of a Read ends before the transfer and leaves no counts in the result, so this
  // line is worded from the settings alone.
  if (job->operation == "Read") {
    return "PrintLabel: Read" + which + "the layout, the 20 texts and " +
           (shop_off.empty() ? "the shop name" : "no shop name" + shop_off) +
           " would come from the scale into " + PathText(job->label_file) + " and " +
           PathText(data_file) + "; a Write of that copy sends the texts only with [TextData] " +
           "DoIt=Yes in " + data_name + ", which a Read does not set";
  }
  // A Write was previewed whole, so its counts come from the result. With label 17, 3 texts and
  // the name moved, this gives "PrintLabel: Write of label 17: the layout, 3 texts and the shop
  // name would go to the scale".
  return "PrintLabel: Write" + which + "the layout, " +
         Counted(label.texts_moved, "text", "texts") +
         (label.texts_moved == 0 ? TextsOffReason(files, data_file, data_name) : "") +
         (label.shop_name_moved ? " and the shop name" : ", no shop name" + shop_off) +
         " would go to the scale";
}

std::string UploadPlan(const SectionPreview& preview, std::string_view one, std::string_view many,
                       std::string_view what) {
  const UploadResult& upload = preview.result.upload;
  const std::string name(preview.name);
  if (!preview.result.ran) return name + ": off";
  // A refusal after some lines were read still gets the tally below; only one with no line read is
  // said to end before writing.
  if (preview.refused && upload.lines == 0) return name + ": would end before it writes anything";
  // For 15 lines with 14 written and 1 skipped, PLUData gives "PLUData: 15 lines: 14 records would
  // be written, 1 line skipped".
  return name + ": " + Counted(upload.lines, "line", "lines") + ": " +
         Counted(upload.written, one, many) + " " + std::string(what) + ", " +
         Counted(upload.skipped, "line", "lines") + " skipped";
}

}  // namespace

void CheckRun::Show(SectionPreview& preview, const std::string& plan) {
  // This may append to the preview's lines, so it has to run before they are printed and counted.
  NameAbsentFiles(env.files, env.work_dir, preview);
  for (const std::string& line : preview.lines) env.out << line << "\n";
  env.out << plan << "\n" << std::flush;
  problems += static_cast<int64_t>(preview.lines.size());
}

// CheckReport runs in place of the entry's own run, so the preview ends before the download. It
// fills `report` through the captured reference, and ReportPlan reads it afterwards.
void CheckPluReport(CheckRun& run, const SectionEntry& entry) {
  std::optional<ReportSettings> report;
  SectionPreview preview = PreviewSection(
      run.setting, entry.names, [&](SectionContext& context) { CheckReport(context, &report); });
  run.Show(preview, ReportPlan(preview, report));
}

// The first pass only finds out which operation is set. For a Write a second, full pass replaces
// that preview, so lines found by both are not shown or counted twice, while `job` from the first
// pass still serves the plan.
void CheckPrintLabel(CheckRun& run, const SectionEntry& entry) {
  DriverEnvironment& env = run.env;
  std::optional<LabelJob> job;
  SectionPreview label = PreviewSection(
      run.setting, entry.names, [&](SectionContext& context) { CheckLabelRead(context, &job); });
  // A Write reaches no scale here: it is previewed whole, files and texts included.
  if (job && job->operation == "Write") {
    label = PreviewSection(run.setting, entry.names, entry.run);
    std::string data_name;
    const std::filesystem::path data_file =
        LabelFilePath(env.files, env.work_dir, SettingFile::kLabelData, &data_name);
    for (std::string& line : HeldButUnsent(env.files, data_file, data_name)) {
      label.lines.push_back(std::move(line));
    }
    // The Write ends on its first [PrintFormat] key that cannot be read; the others are named too.
    if (label.refused) AddMissing(LayoutKeyRefusals(env.files, env.work_dir), &label.lines);
  }
  run.Show(label, LabelPlan(env.files, env.work_dir, label, job));
}

// The refusal need not be about a barcode: when a bad label format ends the section, wrong barcode
// types are added all the same.
void CheckPluData(CheckRun& run, const SectionEntry& entry) {
  SectionPreview plu = PreviewSection(run.setting, entry.names, entry.run);
  // PLUData ends on its first refused key; the barcode types after it are named as well.
  if (plu.refused) AddMissing(BarcodeTypeRefusals(run.env.files, run.env.work_dir), &plu.lines);
  run.Show(plu, UploadPlan(plu, "record", "records", "would be written"));
}

// The plan's words limit the rewriting to PLUs the scale holds, because no scale is asked here and
// the count comes from the file's lines alone.
void CheckIngredient(CheckRun& run, const SectionEntry& entry) {
  SectionPreview ingredients = PreviewSection(run.setting, entry.names, entry.run);
  run.Show(ingredients,
           UploadPlan(ingredients, "PLU", "PLUs", "would be rewritten (those the scale holds)"));
}

int RunCheck(const std::vector<std::string>& args, DriverEnvironment& env) {
  // The program name counts as the first argument, so two means "--check" alone.
  if (args.size() != 2) {
    env.err << "VelkCons.exe: --check takes no host and no other argument; see VelkCons --help.\n"
            << std::flush;
    return 2;
  }
  // Every path below is joined to the working directory, so nothing can be looked up without it.
  if (env.work_dir.empty()) {
    env.err << "VelkCons.exe: the working directory cannot be determined.\n" << std::flush;
    return 2;
  }
  EmptyScale scale;
  PreviewLink link(scale);
  PreviewSetting setting{link, env.files, env.work_dir,
                         [&](const SectionNames& section, const RefusedKey& key) {
                           return RefusedKeyPlace(env.files, env.work_dir, section, key);
                         }};
  // CheckRun holds references to `env` and `setting`, so both must outlive it.
  CheckRun run{env, setting};
  // A missing configuration belongs to no section's preview, so it is counted here directly. The
  // check goes on, and the sections still print their plan lines.
  if (!FileExists(env.files, JoinWorkPath(env.work_dir, kConfigFileName))) {
    env.out << "VelkCons.ini: not in " << PathText(env.work_dir) << "; every section is off\n";
    ++run.problems;
  }
  for (const std::string& line : SettingWarnings(env.files, env.work_dir)) {
    env.out << line << "\n";
    ++run.problems;
  }
  // Sections report in the table's order, and all add to the same `run.problems`.
  for (const SectionEntry& entry : SectionTable()) entry.check(run, entry);
  const int64_t problems = run.problems;

  env.out << "VelkCons.exe --check: ";
  if (problems == 0) {
    env.out << "no problems";
  } else {
    env.out << problems << (problems == 1 ? " problem" : " problems");
  }
  env.out << "; nothing was sent.\n" << std::flush;
  return problems == 0 ? 0 : 1;
}

}  // namespace velk
