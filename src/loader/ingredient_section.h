#ifndef VELKCONS_LOADER_INGREDIENT_SECTION_H_
#define VELKCONS_LOADER_INGREDIENT_SECTION_H_

#include "loader/section_context.h"

namespace velk {

// Rewrites PLU records of the scale with the ingredient texts of the ingredient file.
void IngredientSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_SECTION_H_
