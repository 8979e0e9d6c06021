/*
 * Prints the section's end line and flushes it, provided BeginSection returns true.
 */
#include "loader/plu_data_section.h"

#include "loader/section_frame.h"

namespace velk {

void PluDataSection(SectionContext& context) {
  if (!BeginSection(context, kPluDataNames)) return;
  context.out << kPluDataNames.end_line << std::flush;
}

}  // namespace velk
