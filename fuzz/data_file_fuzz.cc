// The line reader and the field splitter of the PLU and ingredient files on any file content.
//
// Input: a byte that chooses the longest line (the two files' limits, or a few small ones that
// put piece boundaries everywhere), a byte that is the delimiter, a byte that chooses the read
// chunk, then the file's bytes. Properties:
// - the lines do not depend on how the file is chunked;
// - each line is exactly the file's bytes where it was taken, 3 to max_piece of them, followed by
//   nothing, LF, CR LF or (at the end of the file) CR; line numbers count up by at most one;
// - the data end for good: Next stays false;
// - each field is text of the line ended by the delimiter and holds none; once a field finds no
//   delimiter, neither does any later one;
// - the console form of a line (QuoteFileText) holds no control character.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "loader/frame/data_file.h"
#include "loader/frame/data_file_reader.h"
#include "loader/frame/field_splitter.h"
#include "loader/frame/text_rules.h"
#include "platform/memory_read_stream.h"

namespace {

struct Line {
  std::string text;
  int64_t number;
  uint64_t offset;  // after the line

  friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> ReadAll(std::string_view file, size_t max_piece, size_t chunk) {
  velk::MemoryReadStream source{std::string(file)};
  velk::DataFileReader reader(source, max_piece, chunk);
  std::vector<Line> lines;
  while (reader.Next()) {
    lines.push_back({std::string(reader.line()), reader.line_number(), reader.offset()});
  }
  FUZZ_CHECK(!reader.Next());
  return lines;
}

void CheckFields(std::string_view line, char delimiter, std::span<std::string_view> fields) {
  velk::SplitFields(line, delimiter, fields);
  const char* cursor = line.data();
  bool missing = false;
  for (std::string_view field : fields) {
    if (field.data() == nullptr) {
      // No delimiter was left: the field is empty, and so is every later one.
      missing = true;
      FUZZ_CHECK(field.empty());
      continue;
    }
    FUZZ_CHECK(!missing);
    FUZZ_CHECK(field.data() == cursor);
    FUZZ_CHECK(field.find(delimiter) == std::string_view::npos);
    const size_t end = static_cast<size_t>(field.data() - line.data()) + field.size();
    FUZZ_CHECK(end < line.size() && line[end] == delimiter);
    cursor = line.data() + end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  constexpr size_t kPieces[] = {velk::kPluFilePiece, velk::kIngredientFilePiece, 3, 4, 7};
  const size_t max_piece = kPieces[data[0] % std::size(kPieces)];
  const char delimiter = static_cast<char>(data[1]);
  const size_t chunk = 2 + data[2] % 64;
  const std::string_view file(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::vector<Line> lines = ReadAll(file, max_piece, 64 * 1024);
  FUZZ_CHECK(ReadAll(file, max_piece, chunk) == lines);

  uint64_t start = 0;
  int64_t number = 0;
  for (const Line& line : lines) {
    FUZZ_CHECK(line.text.size() >= 3 && line.text.size() <= max_piece);
    FUZZ_CHECK(file.substr(start, line.text.size()) == line.text);
    const std::string_view end =
        file.substr(start + line.text.size(), line.offset - start - line.text.size());
    FUZZ_CHECK(end.empty() || end == "\n" || end == "\r\n" ||
               (end == "\r" && line.offset == file.size()));
    FUZZ_CHECK(line.number == number || line.number == number + 1);
    start = line.offset;
    number = line.number;

    std::string_view plu_fields[5];
    CheckFields(line.text, delimiter, plu_fields);
    std::string_view ingredient_fields[3];
    CheckFields(line.text, delimiter, ingredient_fields);
    velk::TextToInt(plu_fields[0]);
    for (unsigned char c : velk::QuoteFileText(line.text)) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  return 0;
}
