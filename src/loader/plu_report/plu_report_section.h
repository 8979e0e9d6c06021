// Downloads the PLU totals into the report file, keeps a dated copy of it, then tells the scale
// the download is complete.
//
// Reads:  [Reports] of VelkCons.ini (DoIt, Errors, ReportFile, Delimiter, Archive, ArchiveKeep:
//         report_settings.h), and the totals of every PLU the scale hands out, in its order.
// Writes: the report file (default plureport.txt): one line per PLU, CR LF, beside the old one
//         and put in its place before the scale is told anything (after a failed read, the
//         lines so far); the temporaries of killed runs go. Unless Archive=No, its dated copy
//         in the archive folder (made when missing), written from the same bytes as they go and
//         tagged with the scale's name (dated_copies.h), is placed named "uncleared-..." and loses
//         the mark only once command 38 has succeeded; it never replaces a file. Then this scale's
//         older copies (and untagged ones) beyond ArchiveKeep go, never this run's. The result's
//         totals (PLUs downloaded, the copy's path, whether command 38 left this machine);
//         standard error lines for a read asked again, a failed download, a report or copy not
//         made, an ArchiveKeep that is no bound (every copy then stays), old copies not
//         removed, a copy that kept its mark, and a failed command 38.
// Sends:  ReadNextPLUTotal and the totals' getters until the scale has no more or its last PLU,
//         streamed in parts ahead of the calls when the link offers ITVelkSMTotalsStream
//         (velksm_pipeline.h; every call still gets what it would alone); then command 38 (clear
//         the totals): on a fresh connection after "no more" (and once it succeeded a pause and a
//         fresh connection), on the open one after the last.
// Fails:  a report file that cannot be opened or written, a copy that cannot be made or placed,
//         a value that cannot be read, a scale that keeps answering "read again", repeats a PLU
//         or goes back, hands out no PLU number or more PLUs than any scale holds, or a broken
//         link: ErrorFlag 1 and no command 38, so the scale keeps its totals. A command 38 that
//         fails or is refused: ErrorFlag 1, the copy keeps its mark, no end line. Old copies not
//         removed or a mark not taken off cost only a line on standard error. A failed getter
//         of the EAN, department or date puts the failed-call question (failed_call_reporter.h):
//         Yes ends the program before command 38, No writes the empty value and goes on.
// REQUIRES: context.scale names the scale, for the copy's tag.
#ifndef VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_
#define VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_

#include "loader/frame/section_context.h"

namespace velk {

void PluReportSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_
