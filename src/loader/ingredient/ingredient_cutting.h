// Cutting an ingredient text into the ingredient lines of a PLU record. The size code of the
// line chooses the character size, and with it how wide a line is and how much text fits.
#ifndef VELKCONS_LOADER_INGREDIENT_INGREDIENT_CUTTING_H_
#define VELKCONS_LOADER_INGREDIENT_INGREDIENT_CUTTING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "scalelink/velksm_tlb.h"

namespace velk {

struct IngredientSize {
  int32_t font;       // the code given to set_Font for every ingredient line
  size_t line_chars;  // characters per line
  size_t max_chars;   // characters of text at most; the rest is dropped
};

// Codes 0 to 5; any other code is treated as 0, font included.
IngredientSize IngredientSizeFor(int32_t code);

// The lines of one record, views into the text that was cut.
class IngredientLines {
 public:
  // Cuts `text` to size.max_chars, then into pieces of size.line_chars from its start, the last
  // one shorter; there is no word wrap. An empty text gives no lines.
  IngredientLines(std::string_view text, const IngredientSize& size);

  std::span<const std::string_view> lines() const { return {lines_.data(), count_}; }

 private:
  std::array<std::string_view, kIngredientLines> lines_;
  size_t count_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_CUTTING_H_
