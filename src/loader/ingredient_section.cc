#include "loader/ingredient_section.h"

#include "loader/section_frame.h"

namespace velk {

void IngredientSection(SectionContext& context) {
  if (!BeginSection(context, kIngredientNames)) return;
  context.out << kIngredientNames.end_line << std::flush;
}

}  // namespace velk
