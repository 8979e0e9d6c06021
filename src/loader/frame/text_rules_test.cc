/*
 * Checks the text rules on literal inputs: trimming, the delimiter choice with its fallback, and
 * integer parsing up to its limits.
 */
#include "loader/frame/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velk {
namespace {

TEST(TrimTest, RemovesCodesUpTo32FromBothEnds) {
  // The explicit lengths matter: the last string ends in a NUL, which construction from the
  // literal alone would drop.
  std::string text = std::string("\x01\t ", 3) + "a b" + std::string(" \r\n\0", 4);
  EXPECT_EQ(Trim(text), "a b");
  EXPECT_EQ(Trim("  \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // 0xA0 is above 32 as an unsigned code
}

TEST(FieldDelimiterTest, FirstCharacterOfTheTrimmedValue) {
  EXPECT_EQ(FieldDelimiter(";"), ';');
  EXPECT_EQ(FieldDelimiter("  |x  "), '|');
  EXPECT_EQ(FieldDelimiter(" , "), ',');
  EXPECT_EQ(FieldDelimiter("ab"), 'a');
  EXPECT_EQ(FieldDelimiter("||"), '|');
  EXPECT_EQ(FieldDelimiter("   "), ';');
  // This literal is a backslash and the letter t, so the backslash is the delimiter; the real tab
  // in the next check is trimmed away.
  EXPECT_EQ(FieldDelimiter("\\t"), '\\');
  EXPECT_EQ(FieldDelimiter("\t"), ';');
  EXPECT_EQ(FieldDelimiter(""), ';');
}

TEST(TextToIntTest, Table) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // The rows test both sides of the range: -2147483648 is accepted, while 2147483648 and
  // $80000000, the same magnitude without the minus, are not.
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"  42", 42},
      {"+5", 5},
      {"-1", -1},
      {"005", 5},
      {"$1A", 26},
      {"0x1a", 26},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$80000000", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"--5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace velk
