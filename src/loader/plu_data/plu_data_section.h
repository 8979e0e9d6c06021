// Uploads the PLU file: one record per usable line, in file order.
//
// Reads:  [PLU_Data] of VelkCons.ini (DoIt, Errors, Label Format, the four barcode keys, Time
//         Print, PluFile, Delimiter, Verify) and the PLU file (default plufile.txt), lines of
//         number;name;unit price;weighed;used-by date. With Verify=Yes, each record the scale
//         took, read back.
// Writes: no file. The frame's lines on standard output; on standard error one line per problem
//         naming the data file and its line (a field that does not convert, a unit price with a
//         decimal comma, which still goes as typed, a failed write, a field that reads back
//         other than written); the section's result (lines, written, failed PLUs, Verify's
//         counts).
// Sends:  per line, ClearPLU, the setters of one record and WritePLU(number), up to the link's
//         window in flight when it has a pipeline (plu_writes.h). With Verify=Yes each write goes
//         alone and, once the scale took it, ReadPLU(number) and the getters of every field.
// Fails:  a Label Format that is no label format number or a barcode type the scale lacks ends the
//         section before the file is opened (ErrorFlag 1). A missing or unreadable file ends it
//         (ErrorFlag 1). A line whose field does not convert is skipped (ErrorFlag 1), as is the
//         rest of a file that cannot be read on; a record that reads back otherwise, or cannot
//         be read back, sets ErrorFlag 1; a failed write names its PLU, sets ErrorFlag -1 (above
//         the rest) and the upload goes on. The end line follows whenever the file was opened.
#ifndef VELKCONS_LOADER_PLU_DATA_PLU_DATA_SECTION_H_
#define VELKCONS_LOADER_PLU_DATA_PLU_DATA_SECTION_H_

#include <cstdint>

#include "loader/frame/section_context.h"

namespace velk {

void PluDataSection(SectionContext& context);

// The scale takes barcode formats up to 21, except 12; 0 and negative ones mean no barcode.
bool ValidBarcodeType(int32_t type);

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_DATA_PLU_DATA_SECTION_H_
