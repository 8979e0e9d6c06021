#ifndef VELKCONS_LOADER_PRINT_LABEL_SECTION_H_
#define VELKCONS_LOADER_PRINT_LABEL_SECTION_H_

#include "loader/section_context.h"

namespace velk {

// Moves one label format, its texts and shop names between the label files and the scale.
void PrintLabelSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_SECTION_H_
