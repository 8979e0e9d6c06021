/*
 * Each field is a view into `line`, not a copy, so the line's characters must stay alive while the
 * fields are used.
 */
#include "loader/frame/field_splitter.h"

namespace velk {

void SplitFields(std::string_view line, char delimiter, std::span<std::string_view> fields) {
  std::string_view rest = line;
  for (std::string_view& field : fields) {
    size_t end = rest.find(delimiter);
    if (end == std::string_view::npos) {
      field = {};
      continue;
    }
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
}

}  // namespace velk
