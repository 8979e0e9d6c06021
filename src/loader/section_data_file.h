// The data file that an upload section works through: found under the working directory,
// opened, read line by line with a progress line, and the place where problems with a line are
// reported to standard error ("<file> line <n>: ...").
#ifndef VELKCONS_LOADER_SECTION_DATA_FILE_H_
#define VELKCONS_LOADER_SECTION_DATA_FILE_H_

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "loader/data_file_reader.h"
#include "loader/progress_line.h"
#include "loader/section_context.h"

namespace velk {

class SectionDataFile {
 public:
  // `name` is the configured file name, relative to the working directory.
  SectionDataFile(SectionContext& context, std::string_view name, size_t max_piece);
  SectionDataFile(const SectionDataFile&) = delete;
  SectionDataFile& operator=(const SectionDataFile&) = delete;

  // When no file is at the path: "PLU file is absent\n" on standard output (both sections say
  // so). When it cannot be opened: "Could not open file.\n" on standard error. Either sets
  // ErrorFlag to 1 and returns false.
  bool Open();

  // The next line of the data (see DataFileReader); false at its end.
  bool Next();
  std::string_view line() const { return reader_.line(); }
  int64_t line_number() const { return reader_.line_number(); }

  // The integer value of field `number`, or nullopt after reporting the line as skipped:
  // "<file> line <n>: field <number> (<what>) is not a 32-bit integer: "<text>"; line skipped".
  // A skipped line sets ErrorFlag to 1 unless it already holds another failure.
  std::optional<int32_t> IntField(std::string_view text, int number, std::string_view what);

  // Writes "<file> line <n>: <message>\n" to standard error, on a line of its own.
  void Report(std::string_view message);

  // Reports "<reason>; line skipped" and counts the line as skipped in the section's result.
  void Skip(const std::string& reason);

  // Closes the file and wipes the progress line; the destructor does the same.
  void Close();

 private:
  SectionContext& context_;
  std::string name_;  // UTF-8, for messages
  std::string path_;
  std::filebuf file_;
  DataFileReader reader_;
  std::optional<ProgressLine> progress_;
  int64_t lines_done_ = 0;
};

// Console form of 8-bit file text: UTF-8 in double quotes, control characters, quotes and
// backslashes escaped, so that a line on standard error shows exactly what the file holds.
std::string QuoteFileText(std::string_view text);

}  // namespace velk

#endif  // VELKCONS_LOADER_SECTION_DATA_FILE_H_
