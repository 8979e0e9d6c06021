/*
 * Prints the section's end line and flushes; a section that does not begin prints nothing.
 */
#include "loader/print_label_section.h"

#include "loader/section_frame.h"

namespace velk {

void PrintLabelSection(SectionContext& context) {
  if (!BeginSection(context, kPrintLabelNames)) return;
  context.out << kPrintLabelNames.end_line << std::flush;
}

}  // namespace velk
