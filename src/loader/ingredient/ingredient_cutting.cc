/*
 * Maps a size code to its font, line width and text limit, and slices a text by them into views,
 * which are usable only while the text's storage lives.
 */
#include "loader/ingredient/ingredient_cutting.h"

#include <algorithm>

namespace velk {
namespace {

constexpr std::array<IngredientSize, 6> kSizes = {{
    {0, 60, 660},
    {1, 59, 472},
    {2, 52, 364},
    {3, 52, 260},
    {4, 37, 111},
    {5, 34, 170},
}};

// Every size fits the record's ingredient lines.
static_assert(std::all_of(kSizes.begin(), kSizes.end(), [](const IngredientSize& s) {
  // For code 2, 364 / 52 gives 7 full lines and no remainder, so the limit falls on a line end.
  return s.max_chars / s.line_chars <= kIngredientLines && s.max_chars % s.line_chars == 0;
}));

}  // namespace

IngredientSize IngredientSizeFor(int32_t code) {
  if (code < 0 || code >= static_cast<int32_t>(kSizes.size())) return kSizes[0];
  return kSizes[static_cast<size_t>(code)];
}

IngredientLines::IngredientLines(std::string_view text, const IngredientSize& size) {
  text = text.substr(0, size.max_chars);
  while (!text.empty() && count_ < lines_.size()) {
    lines_[count_++] = text.substr(0, size.line_chars);
    text.remove_prefix(std::min(text.size(), size.line_chars));
  }
}

}  // namespace velk
