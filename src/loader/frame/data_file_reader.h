// The line reader of the PLU and ingredient files: a stream read one line at a time, with the
// store files' rules for line ends, long lines and the end of the data.
//
// - A line ends with LF or CR LF; a CR directly before the end of the file ends the last line
//   too. Any other CR, and NUL bytes, are ordinary characters of the line.
// - A line gives at most `max_piece` characters; the rest of a longer line comes back as the
//   next line (or lines). A line of exactly `max_piece` characters keeps its own line end, also
//   when the piece boundary falls between its CR and LF.
// - The data end at the end of the file or at the first line shorter than 3 characters, so an
//   empty line ends the data and nothing after it is read. A last line without a line end counts.
#ifndef VELKCONS_LOADER_FRAME_DATA_FILE_READER_H_
#define VELKCONS_LOADER_FRAME_DATA_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk {

// The longest line of each file; longer lines are read in pieces.
constexpr size_t kPluFilePiece = 199;
constexpr size_t kIngredientFilePiece = 999;

class DataFileReader {
 public:
  // `source` must outlive the reader; it is read in chunks of `chunk_bytes` (at least 2). A read
  // that fails ends the data, as the end of the file does; read_error() then tells why.
  DataFileReader(ReadStream& source, size_t max_piece, size_t chunk_bytes = 64 * 1024);

  // Reads the next line; false at the end of the data (and from then on).
  bool Next();

  // The line that Next read, without its line end; valid until the next call.
  std::string_view line() const { return line_; }
  // The number of the file line (from 1) that the last piece was taken from.
  int64_t line_number() const { return line_number_; }
  // Bytes of the file consumed so far.
  uint64_t offset() const { return offset_; }
  // The last piece stopped at `max_piece` characters: the rest of its file line comes next.
  bool cut() const { return cut_; }
  // The last piece is the rest of a cut file line.
  bool continued() const { return continued_; }
  // After Next gave false at a short line with more of the file after it: the lines after it
  // that hold anything, which are not read as data. 0 otherwise.
  int64_t lines_not_read() const { return lines_not_read_; }
  // The failed read that ended the data early, at line_number(), which is not given; ok when
  // the data ended by the file's rules.
  const Status& read_error() const { return read_error_; }

 private:
  // The byte `ahead` positions past the current one, or -1 past the end of the file.
  int Peek(size_t ahead);
  void Skip(size_t bytes);
  // Reads the rest of the file, counting the lines that hold anything.
  int64_t CountRemainingLines();

  ReadStream& source_;
  size_t max_piece_;
  std::vector<char> chunk_;
  size_t chunk_pos_ = 0;
  size_t chunk_end_ = 0;
  bool source_ended_ = false;
  std::string line_;
  int64_t line_number_ = 0;
  // The last piece ended with its line end, so the next one starts a new file line.
  bool at_line_start_ = true;
  bool done_ = false;
  bool cut_ = false;
  bool continued_ = false;
  int64_t lines_not_read_ = 0;
  uint64_t offset_ = 0;
  Status read_error_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_DATA_FILE_READER_H_
