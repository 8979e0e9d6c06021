#ifndef VELKCONS_LOADER_PLU_REPORT_SECTION_H_
#define VELKCONS_LOADER_PLU_REPORT_SECTION_H_

#include "loader/section_context.h"

namespace velk {

// Downloads the PLU totals into the report file, then tells the scale the download is complete.
void PluReportSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_REPORT_SECTION_H_
