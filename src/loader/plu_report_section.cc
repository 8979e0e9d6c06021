/*
 * Begins the section and, unless BeginSection returns false, writes and flushes its end line.
 */
#include "loader/plu_report_section.h"

#include "loader/section_frame.h"

namespace velk {

void PluReportSection(SectionContext& context) {
  if (!BeginSection(context, kPluReportNames)) return;
  context.out << kPluReportNames.end_line << std::flush;
}

}  // namespace velk
