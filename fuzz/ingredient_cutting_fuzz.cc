// The cutting of an ingredient text into a PLU record's ingredient lines, on any text and size
// code.
//
// Input: four bytes of size code (big-endian, any 32-bit value), then the text. Properties:
// - the size is the table's for codes 0 to 5, and code 0's, font included, for any other code;
// - the lines are at most the record's 11, none empty, none longer than a line of the size,
//   each but the last exactly that long;
// - the lines, one after the other, are the text cut to the size's most characters: nothing is
//   lost before that bound and nothing after it is kept;
// - each line is a view into the text at its place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "loader/ingredient/ingredient_cutting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto code = static_cast<int32_t>(uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                                         uint32_t{data[2]} << 8 | data[3]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  const velk::IngredientSize cut = velk::IngredientSizeFor(code);
  if (code < 0 || code > 5) {
    const velk::IngredientSize zero = velk::IngredientSizeFor(0);
    FUZZ_CHECK(cut.font == 0 && cut.line_chars == zero.line_chars &&
               cut.max_chars == zero.max_chars);
  } else {
    FUZZ_CHECK(cut.font == code);
  }
  FUZZ_CHECK(cut.line_chars > 0 && cut.max_chars <= cut.line_chars * velk::kIngredientLines);

  const velk::IngredientLines lines(text, cut);
  FUZZ_CHECK(lines.lines().size() <= velk::kIngredientLines);
  std::string joined;
  for (size_t i = 0; i < lines.lines().size(); ++i) {
    const std::string_view line = lines.lines()[i];
    FUZZ_CHECK(!line.empty() && line.size() <= cut.line_chars);
    if (i + 1 < lines.lines().size()) FUZZ_CHECK(line.size() == cut.line_chars);
    FUZZ_CHECK(line.data() == text.data() + joined.size());
    joined += line;
  }
  FUZZ_CHECK(joined == text.substr(0, cut.max_chars));
  return 0;
}
