/*
 * Runs one table of lines through SplitFields with five fields, covering surplus text, missing
 * delimiters and untrimmed blanks.
 */
#include "loader/frame/field_splitter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velk {
namespace {

TEST(FieldSplitterTest, AMissingDelimiterEmptiesItsFieldAndKeepsTheRest) {
  struct Case {
    const char* line;
    std::array<const char*, 5> fields;
  };
  // In "7;Bread" the first field takes "7"; "Bread" then remains without a delimiter, so each of
  // the other four fields finds none and stays empty.
  const Case cases[] = {
      {"7;Bread;1.20;0;-1;", {"7", "Bread", "1.20", "0", "-1"}},
      {"7;Bread;1.20;0;-1;extra;more", {"7", "Bread", "1.20", "0", "-1"}},
      {"7;Bread;1.20;0;-1", {"7", "Bread", "1.20", "0", ""}},
      {"7;Bread", {"7", "", "", "", ""}},
      {";;;;;", {"", "", "", "", ""}},
      {"no delimiter", {"", "", "", "", ""}},
      {" 7 ; a ;", {" 7 ", " a ", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::array<std::string_view, 5> fields;
    SplitFields(c.line, ';', fields);
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i], c.fields[i]) << i;
  }
}

}  // namespace
}  // namespace velk
