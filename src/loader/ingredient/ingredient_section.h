// Rewrites PLU records of the scale with the ingredient texts of the ingredient file.
//
// Reads:  [PLU_Data] of VelkCons.ini (Ingredients, Errors, Label Format, Time Print,
//         IngredFile, Delimiter, Verify) and the ingredient file (default Ingred.txt), lines of
//         number;size code;text; and, per line, that PLU's record from the scale (with
//         Verify=Yes, again after the write).
// Writes: no file. The frame's lines on standard output; on standard error one line per problem
//         naming the data file and its line (a field that does not convert, a PLU the scale
//         lacks, a text without its closing delimiter, a failed read or write, a field that
//         reads back other than written); the section's result (lines, written, failed PLUs,
//         Verify's counts).
// Sends:  per line, ReadPLU(number) and, when the scale holds the PLU, ClearPLU, the
//         setters of its kept fields (name lines, unit price, label format, barcode, department,
//         weighed, used-by date), the time texts when Time Print is on, the new ingredient lines
//         and WritePLU(number). Over a link with a pipeline (without Verify=Yes) the reads of
//         later lines go ahead and the writes are chained (ingredient_pipeline.h); the scale's
//         memory and every line said are those of a line at a time.
// Fails:  a Label Format of numerals above 99 or an invalid one (a short value that names no
//         label format is accepted: the records keep the scale's) or a missing or unreadable file
//         ends the section (ErrorFlag 1). A line whose field does not convert, or whose PLU the
//         scale lacks, is skipped; a read the scale failed skips the line and counts its PLU as
//         failed; a field that reads back otherwise counts as a mismatch: each of these gives
//         ErrorFlag 1 at the end line. A read the link could not make, or a write the scale did
//         not take, names its PLU and ends the section there: ErrorFlag 1, a message box, no end
//         line. A failed getter of a kept field puts the failed-call question
//         (failed_call_reporter.h): Yes ends the program, No keeps the empty value.
#ifndef VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_
#define VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_

#include "loader/frame/section_context.h"

namespace velk {

void IngredientSection(SectionContext& context);

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_SECTION_H_
