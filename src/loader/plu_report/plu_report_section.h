// Downloads the PLU totals into the report file, keeps a dated copy of it, then tells the scale
// the download is complete.
//
// Reads:  [Reports] of VelkCons.ini (DoIt, Errors, ReportFile, Delimiter, Archive, ArchiveKeep),
//         and the totals of every PLU the scale hands out, in its order.
// Writes: the report file (default plureport.txt): one line per PLU, CR LF, on disk before the
//         scale is told anything; its dated copy in the archive folder from the same bytes,
//         named "uncleared-..." until command 38 has succeeded, never replacing a file; removes
//         this scale's older copies beyond ArchiveKeep (never this run's) and the temporaries of
//         killed runs; standard error lines for a read asked again and for a failed download.
// Sends:  ReadNextPLUTotal until the scale has no more or its last PLU, then command 38 (clear
//         the totals): on a fresh connection after "no more", on the open one after the last.
// Fails:  a report file or copy that cannot be opened or written, a value that cannot be read, a
//         scale that keeps answering "read again" or repeats a PLU, or a broken link: ErrorFlag 1
//         and no command 38, so the scale keeps its totals.
// REQUIRES: context.scale names the scale, for the copy's name.
#ifndef VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_
#define VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_

#include "loader/frame/section_context.h"

namespace velk {

void PluReportSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_REPORT_PLU_REPORT_SECTION_H_
