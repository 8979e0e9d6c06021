#include "loader/plu_report/plu_report_section.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/checked_getters.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/section_frame.h"
#include "loader/frame/transfer_outcome.h"
#include "loader/plu_report/report_settings.h"
#include "platform/code_page.h"
#include "platform/dated_copies.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "scalelink/result_codes.h"
#include "scalelink/scale_commands.h"
#include "scalelink/scale_memory.h"
#include "scalelink/velksm_pipeline.h"

namespace velk {
namespace {

// A scale that answers "read error, ask again" this many times in a row for the same request is
// taken as broken: the section ends as when a totals value cannot be read, and the scale keeps
// its totals.
constexpr int kMaxReadErrorsInARow = 10;

// No scale holds the totals of more PLUs than this: a scale that hands out more is taken as
// broken, so that a lying scale cannot keep the download going for ever.
constexpr int64_t kMaxTotalsPlus = 1'000'000;

// The pause after the command that clears the totals, before the next connection.
constexpr int kPauseAfterClearMs = 1000;

constexpr std::string_view kReadAgainLine = "Reading scale error. Let us read again!\n";
constexpr std::string_view kReadFailedLine = "Read data from Scale error. Fatal2.\n";

enum class Ending {
  kNoMoreTotals,   // the scale has no further PLU with totals
  kLastPlu,        // the values of the PLU just written said it was the last one
  kScaleFailed,    // a value could not be read, or the scale kept failing or went in circles
  kWriteFailed,    // the report file could not be written
  kOperatorEnded,  // the operator ended the program at a failed getter: nothing more is done
};

class TotalsDownload {
 public:
  // Each line goes to `file` and, when there is one, to `copy`: the copy holds what was written.
  // A failure of the copy sticks in its stream and shows when it is placed.
  TotalsDownload(SectionContext& context, WriteStream& file, WriteStream* copy, char delimiter)
      : link_(context.link),
        reasons_(context.diagnostics),
        err_(context.err),
        counts_(context.result.totals),
        reporter_(context.prompts, "VelkSM_TLB", context.flags),
        getters_(link_, reporter_),
        file_(file),
        copy_(copy),
        delimiter_(delimiter) {}

  // Writes one line per PLU, in the order the scale hands them out. Every pass takes a valid
  // PLU number above the one before, and at most kMaxTotalsPlus are taken, so the loop ends
  // whatever the scale answers.
  Ending Run() {
    // A link that can asks the scale for the totals of many PLUs at once; every call below still
    // gets what it would have got alone.
    void* stream = nullptr;
    if (link_.QueryInterface(IID_ITVelkSMTotalsStream, &stream) == kSOk) {
      static_cast<ITVelkSMTotalsStream*>(stream)->StreamTotals(kOleTrue);
    }
    const Ending ending = Download();
    if (ending == Ending::kOperatorEnded) return ending;
    if (stream != nullptr) static_cast<ITVelkSMTotalsStream*>(stream)->StreamTotals(kOleFalse);
    return ending;
  }

  // Why the download ended with kScaleFailed.
  const std::string& cause() const { return cause_; }

 private:
  Ending Download() {
    int32_t after = 0;
    int64_t taken = 0;
    for (;;) {
      int32_t plu = 0;
      if (std::optional<Ending> ending = Next(after, &plu)) return *ending;
      // A number that names no PLU (-5, say) is no answer the download knows: its line would be
      // nonsense, and command 38 after it would clear totals never downloaded.
      if (!IsPluNumber(plu)) {
        return Failed("the scale answered " + std::to_string(plu) + " for the PLU after " +
                      std::to_string(after) + ", which is no PLU number");
      }
      // The scale hands out the PLUs in ascending order, each the next after the one asked
      // about: one that is not above it was handed out before, or the scale went back, and the
      // download would go in circles. Nothing is kept per PLU, so the memory stays flat.
      if (after > 0 && plu <= after) {
        return Failed(plu == after
                          ? "the scale handed out PLU " + std::to_string(plu) + " a second time"
                          : "the scale handed out PLU " + std::to_string(plu) + " after PLU " +
                                std::to_string(after) + ", not above it: again, or out of order");
      }
      if (++taken > kMaxTotalsPlus) {
        return Failed("the scale handed out the totals of more than " +
                      std::to_string(kMaxTotalsPlus) + " PLUs, more than any scale holds");
      }
      HRESULT last_status = 0;
      std::optional<std::string> line = Line(plu, &last_status);
      if (reporter_.ended()) return Ending::kOperatorEnded;
      if (!line) return Ending::kScaleFailed;
      if (!file_.Append(*line).ok()) return Ending::kWriteFailed;
      if (copy_ != nullptr) copy_->Append(*line);
      ++counts_.plus_downloaded;
      if (last_status == 0) return Ending::kLastPlu;
      after = plu;
    }
  }

  Ending Failed(std::string cause) {
    cause_ = std::move(cause);
    return Ending::kScaleFailed;
  }

  // Loads the totals of the PLU after `after` into the link, asking again after a read error.
  // Gives an ending when there is no PLU to write.
  std::optional<Ending> Next(int32_t after, int32_t* plu) {
    for (int answers = 1;; ++answers) {
      HRESULT status = link_.ReadNextPLUTotal(after, kOleTrue, plu);
      // A failed request is a broken link, not the end of the totals: clearing them now would
      // lose those of every PLU not yet downloaded.
      if (status < 0) {
        return Failed("asking for the PLU after " + std::to_string(after) + " failed (" +
                      DescribeTransfer(reasons_, status, *plu) + ")");
      }
      if (*plu == kResultNoMoreTotals) return Ending::kNoMoreTotals;
      if (*plu != kResultReadError) return std::nullopt;
      if (answers == kMaxReadErrorsInARow) {
        return Failed("the scale answered a read error " + std::to_string(answers) +
                      " times in a row for the PLU after " + std::to_string(after));
      }
      err_ << kReadAgainLine << std::flush;
    }
  }

  // The loaded PLU's line with its line end, or nothing when a value cannot be read.
  // `last_status` gets the status of the final value: 0 when no PLU with totals follows.
  std::optional<std::string> Line(int32_t plu, HRESULT* last_status) {
    std::string line;
    Add(line, std::to_string(plu));
    Add(line, getters_.PLUTotalEAN());
    Add(line, getters_.PLUTotalMG());
    if (reporter_.ended()) return std::nullopt;
    for (int32_t i = 0; i < kTotalsRows; ++i) {
      for (int32_t j = 0; j < kTotalsRows; ++j) {
        std::u16string value;
        HRESULT status = link_.get_PLUTotalValue(i, j, &value);
        if (status < 0) {
          Failed("reading value (" + std::to_string(i) + ", " + std::to_string(j) + ") of PLU " +
                 std::to_string(plu) + " failed (" + DescribeStatus(reasons_, status) + ")");
          return std::nullopt;
        }
        Add(line, Utf16ToCp1251(value));
        *last_status = status;
      }
    }
    Add(line, getters_.PLUTotalDate());
    // The same bytes on every system: the store software that reads the report expects CR LF.
    line.append("\r\n");
    return line;
  }

  // A line break inside a value becomes a blank, so that every PLU stays one line of the report
  // whatever the scale sends; the delimiter inside a value stays as it is.
  void Add(std::string& line, std::string_view value) const {
    for (char c : value) line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    line.push_back(delimiter_);
  }

  ITVelkSM& link_;
  StreamDiagnostics* reasons_;
  std::ostream& err_;
  TotalsResult& counts_;
  FailedCallReporter reporter_;
  CheckedGetters getters_;
  WriteStream& file_;
  WriteStream* copy_;
  char delimiter_;
  std::string cause_;
};

void Reconnect(ITVelkSM& link) {
  link.set_Connected(kOleFalse);
  link.set_Connected(kOleTrue);
}

// Command 38: the scale clears its totals. False, after saying so and failing the section, when
// the scale refused it or the link failed: the totals then stay for the next run.
bool ClearTotals(SectionContext& context) {
  int32_t result = 0;
  HRESULT status = context.link.RunCommand(kClearTotalsCommand, &result);
  // A call that failed on the link may never have left this machine.
  context.result.totals.command_38_sent = status >= 0;
  if (status >= 0 && result >= 0) return true;
  context.err << "Command 38 failed ("
              << DescribeTransfer(context.diagnostics, status, result, TransferKind::kCommand)
              << (status < 0 ? "); the scale may still hold its totals.\n"
                             : "); the scale keeps its totals.\n")
              << std::flush;
  context.flags.error_flag = 1;
  return false;
}

// The report's dated copy in the archive folder: written with the report, placed marked as
// uncleared before command 38, and unmarked once the scale has cleared the totals it holds. A
// copy that still carries the mark (command 38 refused, lost, or never sent because the run
// ended) holds totals that the scale may hand out again, so that nobody counts them twice.
class ReportCopy {
 public:
  ReportCopy(SectionContext& context, const ReportSettings& settings)
      : context_(context),
        settings_(settings),
        copy_(context.files, settings.archive, settings.report.filename(), context.scale) {}

  // Starts the copy when the settings keep one; a failure shows in Place.
  void Open() {
    if (settings_.archive.empty()) return;
    const std::filesystem::path& name = settings_.report.filename();
    status_ = MakeFolders(context_.files, settings_.archive);
    // The copies of a killed run, as the report's, go.
    if (status_.ok()) RemoveStaleCopyTemporaries(context_.files, settings_.archive, name);
    if (status_.ok()) status_ = copy_.Open(context_.now());
    open_ = status_.ok();
  }

  WriteStream* stream() { return open_ ? &copy_.stream() : nullptr; }

  // Puts the copy in place, marked, with the report's bytes on disk; old copies beyond
  // ArchiveKeep go afterwards, never this one, and a failure there costs nothing but disk space.
  // False, after saying so, when the copy could not be made: the scale then keeps its totals.
  bool Place() {
    if (settings_.archive.empty()) return true;
    const auto now = context_.now();
    if (status_.ok()) status_ = copy_.Place(now, true);
    if (!status_.ok()) {
      context_.err << "Could not keep a copy of the report in " << PathText(settings_.archive)
                   << " (" << status_.Message() << "); the scale keeps its totals.\n"
                   << std::flush;
      return false;
    }
    context_.result.totals.report_copy = PathText(copy_.path());
    if (!settings_.keep) return true;
    int removed = 0;
    const Status pruned =
        PruneDatedCopies(context_.files, settings_.archive, settings_.report.filename(),
                         *settings_.keep, now, &removed, {CopyTag(context_.scale), {copy_.path()}});
    if (!pruned.ok()) {
      context_.err << "PluReport: old copies of the report in " << PathText(settings_.archive)
                   << " were not removed (" << pruned.Message() << ").\n"
                   << std::flush;
    }
    return true;
  }

  // The scale cleared its totals: the copy loses its mark.
  void Cleared() {
    if (settings_.archive.empty()) return;
    const Status confirmed = copy_.Confirm();
    context_.result.totals.report_copy = PathText(copy_.path());
    if (!confirmed.ok()) {
      context_.err << "PluReport: the copy " << PathText(copy_.path())
                   << " still says that the scale kept its totals (" << confirmed.Message()
                   << "); they were cleared.\n"
                   << std::flush;
    }
  }

 private:
  SectionContext& context_;
  const ReportSettings& settings_;
  DatedCopy copy_;
  Status status_;
  bool open_ = false;
};

// The scale reported no more totals: command 38 on a fresh connection, then a pause and a
// fresh connection again for what follows.
void EndAfterLastRequest(SectionContext& context, ReportCopy& copy) {
  Reconnect(context.link);
  if (!ClearTotals(context)) return;
  copy.Cleared();
  context.sleep(kPauseAfterClearMs);
  Reconnect(context.link);
  context.out << kPluReportNames.end_line << std::flush;
  context.flags.error_flag = 0;
}

// The last PLU's values ended the download: command 38 on the open connection.
void EndAfterLastPlu(SectionContext& context, ReportCopy& copy) {
  if (!ClearTotals(context)) return;
  copy.Cleared();
  context.out << kPluReportNames.end_line << std::flush;
  context.flags.error_flag = 0;
}

}  // namespace

void PluReportSection(SectionContext& context) {
  if (!BeginSection(context, kPluReportNames)) return;
  const ReportSettings settings =
      ReadReportSettings(context.files, context.work_dir, ConfigPath(context));
  if (!settings.archive.empty() && !settings.keep) {
    context.err << BadArchiveKeepLine(settings) << "\n" << std::flush;
  }
  const std::filesystem::path& path = settings.report;

  // The report is written beside the old one and put in its place only when complete, so that
  // a run that is killed leaves the previous report whole; the temporary files of such runs go.
  context.files.RemoveStaleTemporaries(path);
  std::unique_ptr<WriteStream> file;
  const Status opened = context.files.OpenReplace(path, &file);
  if (!opened.ok()) {
    CouldNotOpen(context, path, opened);
    return;
  }
  ReportCopy copy(context, settings);
  copy.Open();
  TotalsDownload download(context, *file, copy.stream(), settings.delimiter);
  Ending ending = download.Run();
  if (ending == Ending::kOperatorEnded) return;
  if (ending == Ending::kScaleFailed) {
    context.err << kReadFailedLine << "PluReport: " << download.cause()
                << "; the scale keeps its totals.\n"
                << std::flush;
  }

  // Command 38 clears the totals in the scale, so the report must be in place on disk before it
  // is sent. A report that may be incomplete on disk leaves the totals in the scale for the next
  // run. After a read failure the complete lines so far are put in place too.
  const Status saved = file->Commit();
  if (!saved.ok()) {
    context.err << "Could not write the report file " << PathText(path) << " (" << saved.Message()
                << "); the scale keeps its totals.\n"
                << std::flush;
  }
  if (!saved.ok() || ending == Ending::kScaleFailed || !copy.Place()) {
    context.flags.error_flag = 1;
    return;
  }
  if (ending == Ending::kNoMoreTotals) {
    EndAfterLastRequest(context, copy);
  } else {
    EndAfterLastPlu(context, copy);
  }
}

}  // namespace velk
