/*
 * Works out what a run would write and compares it with the records of a connected scale. RunDiff
 * connects, and Compare lets each section's diff step run over a PreviewLink that keeps the writes
 * instead of sending them. Once all the steps are done, the kept writes are compared, printed and
 * counted. Counts and previews collect in the summary's DiffResult, while trouble is tracked apart
 * from them; RunDiff makes the exit status from both.
 */
#include "loader/run/diff.h"

#include <chrono>
#include <optional>

#include "loader/frame/section_frame.h"
#include "loader/print_label/print_label_section.h"
#include "loader/run/config_places.h"
#include "loader/run/label_copy_notes.h"
#include "loader/run/run_steps.h"
#include "loader/run/section_preview.h"
#include "loader/run/setting_table.h"
#include "loader/run/summary_file.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

// "1 line", "2 lines".
std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "PLUData: 15 lines: 15 records, 1 line skipped".
std::string UploadTally(const SectionPreview& preview) {
  const UploadResult& upload = preview.result.upload;
  return std::string(preview.name) + ": " + Counted(upload.lines, "line", "lines") + ": " +
         Counted(upload.written, "record", "records") + ", " +
         Counted(upload.skipped, "line", "lines") + " skipped";
}

// Runs the switched-on sections over a link that sends nothing, then compares every record they
// would write with the scale's; false after trouble.
bool Compare(DriverEnvironment& env, DiffResult& diff) {
  // The link must be connected by now: RunDiff calls this only after ConnectLink has succeeded,
  // and closes the link afterwards.
  LinkedScale scale(*env.scale_link);
  PreviewLink link(scale, env.diagnostics);
  PreviewSetting setting{link, env.files, env.work_dir,
                         [&](const SectionNames& section, const RefusedKey& key) {
                           return RefusedKeyPlace(env.files, env.work_dir, section, key);
                         }};
  DiffRun run{env, setting, diff};
  for (const SectionEntry& entry : SectionTable()) {
    if (!run.LeftOut(entry.names)) entry.diff(run, entry);
  }
  bool trouble = run.trouble;

  // This has to follow the loop over the sections, since only then does the link hold the writes
  // of them all.
  for (PreviewedWrite& write : link.Compare()) {
    env.out << DescribeWrite(write) << "\n";
    switch (write.state) {
      case PreviewedWrite::State::kNew:
        ++diff.new_records;
        break;
      case PreviewedWrite::State::kChanged:
        ++diff.changed;
        break;
      case PreviewedWrite::State::kUnchanged:
        ++diff.unchanged;
        break;
      // Unknown and refused records are counted like the others but also mean trouble, so the diff
      // cannot end with a plain verdict.
      case PreviewedWrite::State::kUnknown:
        ++diff.unknown;
        trouble = true;
        break;
      case PreviewedWrite::State::kRefused:
        ++diff.refused;
        trouble = true;
        break;
    }
    // The stored list is capped while the counters go on, so the totals stay right for a long
    // diff. The move comes last because the description and the switch still read `write`.
    if (diff.records.size() < kMaxListedLines) diff.records.push_back(std::move(write));
  }
  // Each compared write has one of the five states, so their sum is the number compared. With 3
  // new, 2 changed and 11 unchanged the line reads "16 records: 3 new, 2 changed, 11 unchanged".
  const int64_t records =
      diff.new_records + diff.changed + diff.unchanged + diff.unknown + diff.refused;
  env.out << Counted(records, "record", "records") << ": " << diff.new_records << " new, "
          << diff.changed << " changed, " << diff.unchanged << " unchanged";
  if (diff.unknown > 0) env.out << ", " << diff.unknown << " unknown";
  if (diff.refused > 0) env.out << ", " << diff.refused << " refused";
  env.out << "\n";
  // Writes past the link's limit are missing from the counts above, so the counts alone cannot
  // show that a run would change nothing.
  if (link.not_kept() > 0) {
    env.out << "VelkCons.exe --diff: " << link.not_kept() << " records past the first "
            << PreviewLink::kMaxKeptWrites << " were not compared\n";
    trouble = true;
  }
  env.out << std::flush;
  return !trouble;
}

}  // namespace

void DiffRun::Show(SectionPreview preview, const std::string& last) {
  for (const std::string& line : preview.lines) env.out << line << "\n";
  env.out << last << "\n" << std::flush;
  // Only a refusal counts as trouble; other lines of the preview are printed without affecting the
  // status.
  trouble = trouble || preview.refused;
  // The name is taken before the preview is moved into the result. From here on LeftOut holds back
  // the sections that follow.
  if (preview.stops_run) stopped_after = preview.name;
  diff.sections.push_back(std::move(preview));
}

bool DiffRun::LeftOut(const SectionNames& names) {
  if (stopped_after.empty()) return false;
  // A section that is switched off is left out without a word, as the run would not have reached
  // its work anyway. Only the exact value "Yes" gets the line.
  if (ReadProfileString(env.files, JoinWorkPath(env.work_dir, kConfigFileName),
                        names.config_section, names.switch_key, "No") == "Yes") {
    env.out << names.name << ": not compared: the run stops after " << stopped_after
            << ", which fails with Errors=Stop\n";
  }
  return true;
}

// Only the section's beginning is run, to learn whether it is switched on. The preview does not go
// through Show, so it does not appear among the summary's sections.
void DiffPluReport(DiffRun& run, const SectionEntry& entry) {
  const SectionPreview report =
      PreviewSection(run.setting, entry.names,
                     [&](SectionContext& context) { BeginSection(context, entry.names); });
  if (report.result.ran) {
    run.env.out << "PluReport: not compared: a run would download the totals and send command 38\n";
  }
}

// Three outcomes follow from the first pass: a Write is previewed again in full, a Read gets one
// line, and a section that began but gave no job is shown as ending early. One that is switched
// off prints nothing.
void DiffPrintLabel(DiffRun& run, const SectionEntry& entry) {
  DriverEnvironment& env = run.env;
  std::optional<LabelJob> job;
  SectionPreview label = PreviewSection(run.setting, entry.names, [&](SectionContext& context) {
    if (BeginSection(context, entry.names)) job = PrepareLabelJob(context);
  });
  if (job && job->operation == "Write") {
    label = PreviewSection(run.setting, entry.names, entry.run);
    const LabelResult& moved = label.result.label;
    std::string data_name;
    const std::filesystem::path data_file =
        LabelFilePath(env.files, env.work_dir, SettingFile::kLabelData, &data_name);
    // Added after the second preview, which replaced the first one's lines. They are shown but do
    // not make the diff fail.
    for (std::string& line : HeldButUnsent(env.files, data_file, data_name)) {
      label.lines.push_back(std::move(line));
    }
    // `moved` refers into `label`, so the whole tally must be built before `label` is moved into
    // Show.
    const std::string tally =
        "PrintLabel: Write of label " + std::to_string(job->label_number) + ": the layout, " +
        Counted(moved.texts_moved, "text", "texts") +
        (moved.texts_moved == 0 ? TextsOffReason(env.files, data_file, data_name) : "") +
        (moved.shop_name_moved
             ? ", the shop name"
             : ", no shop name" + ShopNameOffReason(env.files, data_file, data_name));
    run.Show(std::move(label), tally);
  } else if (job) {
    env.out << "PrintLabel: not compared: a Read changes nothing in the scale\n";
  } else if (label.result.ran) {
    run.Show(std::move(label), "PrintLabel: would end before it moves anything");
  }
}

void DiffUpload(DiffRun& run, const SectionEntry& entry) {
  SectionPreview preview = PreviewSection(run.setting, entry.names, entry.run);
  // Taken before the move below, which gives the preview's contents away.
  const std::string tally = UploadTally(preview);
  if (preview.result.ran) run.Show(std::move(preview), tally);
}

int RunDiff(const std::vector<std::string>& args, DriverEnvironment& env) {
  // The program name and "--diff" come first, so the host is the third argument. One that begins
  // with "-" is taken for a mistaken option, not a host.
  if (args.size() != 3 || args[2].starts_with("-")) {
    env.err << "VelkCons.exe: usage: VelkCons --diff <host>; see VelkCons --help.\n" << std::flush;
    return 2;
  }
  if (env.work_dir.empty()) {
    env.err << "VelkCons.exe: the working directory cannot be determined.\n" << std::flush;
    return 2;
  }
  RunSummary summary;
  summary.mode = "diff";
  summary.host = args[2];
  summary.started_at = env.system->WallNow();
  const auto start = env.system->Now();
  std::optional<SummaryFile> file;
  if (!env.summary_path.empty()) {
    file.emplace(env.files, env.summary_path, *env.system, start);
    // Checked before connecting, so a summary path that is turned down ends the diff without
    // touching the scale.
    if (!SummaryIsNoRunFile(env, *file)) return 2;
  }
  SayIfNoConfig(env);

  // Stays 2 when the connection fails, as only the connected branch sets it.
  int status = 2;
  {
    // The link is closed or released inside this block, while `apartment` still exists; its
    // destructor runs at the closing brace, before the output check and the summary.
    const ComponentApartment apartment(env);
    if (ConnectLink(summary.host, env, summary)) {
      summary.connected = true;
      const bool clean = Compare(env, summary.diff);
      const int64_t changes = summary.diff.new_records + summary.diff.changed;
      CloseLink(env);
      // Trouble outranks changes: 3 changed records and 1 unknown give 2, not 1. Without trouble,
      // any new or changed record gives 1.
      status = !clean ? 2 : changes > 0 ? 1 : 0;
      std::string verdict =
          status == 1 ? "the run would change the scale" : "the run would change nothing";
      if (status == 2) {
        // When some writes would be refused and others could not be compared, the refusals are the
        // ones named.
        verdict = summary.diff.refused > 0
                      ? "the scale would refuse " +
                            Counted(summary.diff.refused, "write", "writes") + " of the run"
                      : "not every record could be compared";
      }
      env.out << "VelkCons.exe --diff: " << verdict << "; nothing was sent.\n" << std::flush;
    } else {
      // A failed connection may still leave a link object behind; it is released and the pointer
      // cleared, so nothing later uses it.
      if (env.scale_link != nullptr) env.scale_link->Release();
      env.scale_link = nullptr;
    }
  }
  // The output check may change the status, so it comes before EndSummary, which is given the
  // final value.
  status = CheckOutput(env, status);
  // Either verdict read from a summary that could not be written might be an old diff's: the
  // diff fails.
  return EndSummary(env, file ? &*file : nullptr, summary, status, start) ? status : 2;
}

}  // namespace velk
