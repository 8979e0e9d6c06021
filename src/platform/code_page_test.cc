#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/platform/system_code_page.h"

namespace velk {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(CodePageTest, EveryByteSurvivesRoundTrips) {
  const std::string bytes = AllBytes();
  const std::u16string wide = Cp1251ToUtf16(bytes);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(Utf16ToCp1251(wide), bytes);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
  EXPECT_EQ(Utf8ToUtf16(Cp1251ToUtf8(bytes)), wide);
  EXPECT_EQ(Utf16ToUtf8(wide), Cp1251ToUtf8(bytes));
  // Each byte maps to its own character.
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) ASSERT_NE(wide[a], wide[b]) << a << " " << b;
  }
}

// Every byte against the system's own converter: a letter mapped to its neighbour, or two letters
// swapped, survives every round trip, but not this.
TEST(CodePageTest, EveryByteIsTheCharacterOfTheSystemsConverter) {
  const std::optional<ByteCharacters> system = SystemCp1251Characters();
  if (!system) GTEST_SKIP() << "the system has no converter for Windows-1251";
  std::string refused;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::optional<char16_t> expected = (*system)[b];
    if (!expected) {
      refused += byte;
      continue;
    }
    EXPECT_EQ(Cp1251ToUtf16(byte), std::u16string(1, *expected)) << "byte " << b;
    EXPECT_EQ(Utf16ToCp1251(std::u16string(1, *expected)), byte) << "byte " << b;
  }
  // The code page leaves 0x98 undefined, and nothing else. glibc's iconv refuses it; Windows
  // gives U+0098, as this table does.
  EXPECT_TRUE(refused.empty() || refused == "\x98") << refused.size() << " bytes refused";
}

TEST(CodePageTest, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t wide;
    const char* utf8;
  };
  const Case cases[] = {
      {'A', u'A', "A"},           {0xC0, 0x0410, "\xD0\x90"},     {0xFF, 0x044F, "\xD1\x8F"},
      {0xA8, 0x0401, "\xD0\x81"}, {0xB9, 0x2116, "\xE2\x84\x96"}, {0x88, 0x20AC, "\xE2\x82\xAC"},
      {0x98, 0x0098, "\xC2\x98"}, {0xA0, 0x00A0, "\xC2\xA0"},     {0x00, 0x0000, ""},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    const std::string utf8 = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
    EXPECT_EQ(Cp1251ToUtf16(byte), std::u16string(1, c.wide)) << int{c.byte};
    EXPECT_EQ(Utf16ToCp1251(std::u16string(1, c.wide)), byte) << int{c.byte};
    EXPECT_EQ(Cp1251ToUtf8(byte), utf8) << int{c.byte};
    EXPECT_EQ(Utf8ToCp1251(utf8), byte) << int{c.byte};
  }
}

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
  // U+00E9 (e acute), U+4E2D (CJK), U+1F600 as a surrogate pair (one character, one '?').
  EXPECT_EQ(Utf16ToCp1251(u"a\u00E9b\u4E2Dc\U0001F600d"), "a?b?c?d");
  EXPECT_EQ(Utf8ToCp1251("a\xC3\xA9"
                         "b\xF0\x9F\x98\x80"
                         "c"),
            "a?b?c");
  // A lone surrogate is unmappable too.
  EXPECT_EQ(Utf16ToCp1251(std::u16string{u'x', char16_t{0xD800}, u'y'}), "x?y");
}

TEST(CodePageTest, Utf16AndUtf8) {
  const std::u16string wide = u"\u0416\u20AC\U0001F600z";
  const std::string utf8 = "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(Utf16ToUtf8(wide), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), wide);
  // Lone surrogates become U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xDC00}, u'a', char16_t{0xD83D}}),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

TEST(CodePageTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},                                // stray continuation byte
      {"a\xC0\xAFz", u"a\uFFFD\uFFFDz"},                      // overlong '/'
      {"a\xE0\x80\xAFz", u"a\uFFFD\uFFFD\uFFFDz"},            // overlong three-byte form
      {"a\xED\xA0\x80z", u"a\uFFFD\uFFFD\uFFFDz"},            // encoded surrogate
      {"a\xF4\x90\x80\x80z", u"a\uFFFD\uFFFD\uFFFD\uFFFDz"},  // above U+10FFFF
      {"a\xE2\x82z", u"a\uFFFDz"},                            // truncated, then ASCII
      {"a\xE2\x82", u"a\uFFFD"},                              // truncated at the end
      {"\xFF\xFE", u"\uFFFD\uFFFD"},                          // bytes never used in UTF-8
      {"\xF0\x9F\x98", u"\uFFFD"},                            // truncated four-byte form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.input;
    std::u16string checked;
    EXPECT_FALSE(ValidUtf8ToUtf16(c.input, &checked)) << c.input;
  }
  EXPECT_EQ(Utf8ToCp1251("a\x80z"), "a?z");
  std::u16string checked;
  EXPECT_TRUE(ValidUtf8ToUtf16("\xEF\xBF\xBD \xD0\xA5 \xF0\x9F\x98\x80", &checked));
  EXPECT_EQ(checked, u"\uFFFD \u0425 \U0001F600") << "a replacement character as such is valid";
}

}  // namespace
}  // namespace velk
