#ifndef VELKCONS_LOADER_PLU_DATA_SECTION_H_
#define VELKCONS_LOADER_PLU_DATA_SECTION_H_

#include "loader/section_context.h"

namespace velk {

// Uploads the PLU records of the PLU file.
void PluDataSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_DATA_SECTION_H_
