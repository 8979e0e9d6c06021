// Splitting a line of the PLU and ingredient files into its fields. Every field is ended by the
// delimiter, the last one too; there is no quoting, and fields are not trimmed.
#ifndef VELKCONS_LOADER_FRAME_FIELD_SPLITTER_H_
#define VELKCONS_LOADER_FRAME_FIELD_SPLITTER_H_

#include <span>
#include <string_view>

namespace velk {

// Fills `fields` in turn: each is the text before the first delimiter in what remains of the
// line, and what remains moves past that delimiter. When what remains holds no delimiter the
// field is empty and what remains stays as it is, so a missing delimiter empties that field and
// hands its text on to the next one. Text after the last field's delimiter is ignored.
void SplitFields(std::string_view line, char delimiter, std::span<std::string_view> fields);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_FIELD_SPLITTER_H_
