// Uploads the PLU file: one record per usable line, in file order.
//
// Reads:  [PLU_Data] of VelkCons.ini (DoIt, Errors, Label Format, the four barcode keys, Time
//         Print, PluFile, Delimiter) and the PLU file (default plufile.txt), lines of
//         number;name;unit price;weighed;used-by date.
// Writes: no file. The frame's lines on standard output, and one line per problem on standard
//         error naming the data file and its line.
// Sends:  per line, the setters of one record and then WritePLU(number); nothing else.
// Fails:  a Label Format that names no label format or a barcode type the scale lacks ends the
//         section before the file is opened (ErrorFlag 1). A missing or unreadable file ends it
//         (ErrorFlag 1). A line whose field does not convert is skipped (ErrorFlag 1); a failed
//         write names its PLU, sets ErrorFlag -1 and the upload goes on. The end line follows
//         whenever the file was read to its end.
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
