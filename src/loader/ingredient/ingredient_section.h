// Rewrites PLU records of the scale with the ingredient texts of the ingredient file.
//
// Reads:  [PLU_Data] of VelkCons.ini (Ingredients, Errors, Label Format, Time Print,
//         IngredFile, Delimiter) and the ingredient file (default Ingred.txt), lines of
//         number;size code;text; and, per line, that PLU's record from the scale.
// Writes: no file. The frame's lines on standard output, and one line per problem on standard
//         error naming the data file and its line.
// Sends:  per line, ReadPLU(number) and, when the scale holds the PLU, WritePLU(number) of the
//         record with its kept fields and the new ingredient lines.
// Fails:  an invalid Label Format or a missing or unreadable file ends the section (ErrorFlag
//         1). A line whose field does not convert, or whose PLU the scale lacks, is skipped. A
//         failed read or write names its PLU and ends the section: ErrorFlag 1, a message box,
//         no end line.
#ifndef VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_
#define VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_

#include "loader/frame/section_context.h"

namespace velk {

void IngredientSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_
