// Moves one label format, its texts and shop names between the label files and the scale, in
// the direction of the operation (Read: scale to files; Write: files to scale).
//
// Reads:  [LabelFormat] of VelkCons.ini (DoIt, Errors, LabelFile, Operation, LabelDataFile,
//         and for Write Verify), the label format file's [Scale] (NumberLabel, Operation) and
//         [ShopName] ShopNameNumber; for Write its PrintFormat and the label data file's
//         [TextData] and [ShopName] (label_texts.h); with Verify=Yes the records written, read
//         back.
// Writes: Read only: the layout into the label format file, the texts (and, when [ShopName]
//         is switched on, the shop-name lines) into the label data file, both ready before
//         either is replaced; the section's result (label number, direction, what moved,
//         Verify's counts); standard error lines for a file not saved and a record that reads
//         back other than written.
// Sends:  Read: ReadLabelFormat, ReadText 1 to 20, then ReadShopName when switched on (the reads
//         ahead through the link's pipeline when it has one). Write: WriteLabelFormat, then (only
//         when the label data file exists) WriteText for each non-empty text when [TextData] is
//         switched on, then WriteShopName when [ShopName] is, ahead through the pipeline; with
//         Verify=Yes then ReadLabelFormat and a read of each text and shop name written.
// Fails:  a missing label format or label data file (a line on standard output and a hint on
//         standard error), a bad label number or operation, a failed layout read or a layout
//         value that cannot be read (message boxes), a file that cannot be saved (a line on
//         standard error), a nonzero result of the last record written (the layout's, when no
//         text or shop name followed), or with Verify=Yes a record that reads back otherwise or
//         not at all: ErrorFlag 1, no end line. In a Read a failed getter of a text or shop name
//         puts the failed-call question (failed_call_reporter.h): Yes ends the program, No
//         writes the empty value.
#ifndef VELKCONS_LOADER_PRINT_LABEL_PRINT_LABEL_SECTION_H_
#define VELKCONS_LOADER_PRINT_LABEL_PRINT_LABEL_SECTION_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/section_context.h"

namespace velk {

void PrintLabelSection(SectionContext& context);

// The boxes of a bad operation, and of a layout value that cannot be read (after its key).
inline constexpr std::string_view kBadOperationMessage = "Ошибка! Неверное название операции! ";
inline constexpr std::string_view kBadLayoutMessage =
    " -  Ошибка! Неверные данные в файле формата этикетки! Завершение приложения!";

// What the section is to do, as VelkCons.ini and the label format file say.
struct LabelJob {
  std::filesystem::path config;
  std::filesystem::path label_file;
  int32_t label_number = 0;
  std::string operation;  // "Read" or "Write"
};

// The section's steps before any transfer: the label format file found, its label designation
// and the operation. Nothing when one fails: the failure is then reported as the section
// reports it (a line, or a box) and ErrorFlag is 1.
std::optional<LabelJob> PrepareLabelJob(SectionContext& context);

// False after the section ended because the label data file is missing: "Label data file is
// absent", then the path and what the file must hold.
bool LabelDataFilePresent(SectionContext& context, const std::filesystem::path& data_file);

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_PRINT_LABEL_SECTION_H_
