// The data file that an upload section works through: found under the working directory,
// opened, read line by line with a progress line, and the place where problems with a line are
// reported to standard error ("<file> line <n>: ..."). It tells the section what happened; the
// section decides the outcome.
#ifndef VELKCONS_LOADER_FRAME_DATA_FILE_H_
#define VELKCONS_LOADER_FRAME_DATA_FILE_H_

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/data_file_reader.h"
#include "loader/frame/section_context.h"
#include "loader/frame/upload_progress.h"
#include "loader/frame/utf8_sniffer.h"
#include "platform/file_system.h"

namespace velk {

enum class DataFileOpening { kOpened, kAbsent, kCannotOpen };

class DataFile {
 public:
  // `name` is the configured file name, relative to the working directory.
  DataFile(SectionContext& context, std::string_view name, size_t max_piece);
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Opens the file for reading; open_error() tells why it could not be opened.
  DataFileOpening Open();
  const Status& open_error() const { return open_error_; }
  const std::filesystem::path& path() const { return path_; }

  // The next line of the data (see DataFileReader); false at its end. Standard error hears of a
  // line longer than the longest line, whose rest comes as the next line, of lines that follow
  // the end of the data, and of a read that failed before the end of the file.
  bool Next();
  std::string_view line() const { return current_.text; }

  // The line `ahead` lines after the current one (1: the next), read from the file but not yet
  // given by Next, and its number; false when the data end before it. Nothing is said about a
  // line until Next gives it.
  bool Peek(size_t ahead, std::string_view* line, int64_t* line_number);

  // The integer value of field `number`, or nullopt after reporting the line as skipped:
  // "<file> line <n>: field <number> (<what>) is not a 32-bit integer: "<text>"; line skipped".
  // An empty field that the line's missing last delimiter emptied gets a second line that says
  // so, as the text is there, only not ended by the delimiter.
  std::optional<int32_t> IntField(std::string_view text, int number, std::string_view what);
  // The delimiter that ends every field of a line (";" unless the section sets another).
  void set_delimiter(char delimiter) { delimiter_ = delimiter; }
  // How many lines IntField skipped.
  int64_t skipped_lines() const { return skipped_lines_; }
  // A read failed before the end of the file: the lines after the last one given are not loaded.
  bool read_failed() const { return read_failed_; }

  // Writes "<file> line <n>: <message>\n" to standard error, on a line of its own: of the
  // current line, or of an earlier one whose outcome came later. False when the message was
  // held back because the section ends at an earlier line (set_settle).
  bool Report(std::string_view message) { return Report(line_number(), message); }
  bool Report(int64_t line_number, std::string_view message);

  // Called before every message about line n, so that the outcomes of earlier lines still in
  // flight are told first. When it returns false the section ends at an earlier line: the
  // message is held back and the data end here, as a line at a time would never have read on.
  void set_settle(std::function<bool(int64_t line)> settle) { settle_ = std::move(settle); }
  // A settle returned false.
  bool halted() const { return halted_; }
  int64_t line_number() const { return current_.number; }

  // Reports "<reason>; line skipped" and counts the line as skipped in the section's result;
  // false when held back (Report).
  bool Skip(const std::string& reason);

  // Closes the file and wipes the progress line; the destructor does the same. Close also names
  // a file read to its end that is UTF-8 with non-ASCII text rather than Windows-1251, once, at
  // the line of its first such text.
  void Close();

 private:
  // Writes "<file> line <n><text>\n" to standard error, once the lines before it are settled.
  bool Say(int64_t line_number, std::string_view text);

  // A line as the reader gave it.
  struct Line {
    std::string text;
    int64_t number = 0;
    bool cut = false;
    bool continued = false;
    uint64_t offset = 0;
  };
  // Takes the reader's next line into `line`; false at the end of the data.
  bool Read(Line* line);

  SectionContext& context_;
  char delimiter_ = ';';
  std::string name_;  // UTF-8, for messages
  std::filesystem::path path_;
  size_t max_piece_;
  std::unique_ptr<ReadStream> file_;
  Status open_error_;
  std::optional<DataFileReader> reader_;
  std::optional<UploadProgress> progress_;
  Line current_;
  std::deque<Line> ahead_;  // read by Peek, not yet given
  bool reader_done_ = false;
  int64_t lines_done_ = 0;
  int64_t skipped_lines_ = 0;
  bool ended_ = false;
  bool read_failed_ = false;
  std::function<bool(int64_t)> settle_;
  bool halted_ = false;
  Utf8Sniffer utf8_;
  int64_t first_non_ascii_line_ = 0;
  bool utf8_named_ = false;
};

// Console form of 8-bit file text: UTF-8 in double quotes, control characters, quotes and
// backslashes escaped, so that a line on standard error shows exactly what the file holds.
std::string QuoteFileText(std::string_view text);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_DATA_FILE_H_
