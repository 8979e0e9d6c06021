/*
 * Runs a table of designations, good and bad, through LabelNumberFromDesignation and compares each
 * result with the number expected, or with nothing.
 */
#include "loader/print_label/number_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velk {
namespace {

TEST(LabelNumberTest, Designations) {
  struct Case {
    std::string designation;
    std::optional<int32_t> number;
  };
  // 2147483647 and 2147483648 lie on the two sides of the int32 limit. The same limit padded with
  // zeros to 20 numerals still passes, so the value decides and not the length.
  const Case cases[] = {
      {" 12 ", 12},
      {"\t12\r", 12},
      {"F12", 12},
      {"F07", 7},
      {"F7", 7},
      {"007", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"00000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"F123", std::nullopt},
      {"f1", std::nullopt},
      {"F", std::nullopt},
      {"F1A", std::nullopt},
      {"F-1", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelNumberFromDesignation(c.designation), c.number) << '"' << c.designation << '"';
  }
}

}  // namespace
}  // namespace velk
