/*
 * Feeds byte strings to the sniffer piece by piece and checks its verdict after the last piece,
 * covering valid text, a split character, a truncated one and forbidden sequences.
 */
#include "loader/frame/utf8_sniffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"

namespace velk {
namespace {

TEST(Utf8SnifferTest, TellsUtf8FromWindows1251) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    bool utf8;
  };
  const Case cases[] = {
      {"UTF-8 Cyrillic", {"8;Сыр Российский;689.00;1;30;\n"}, true},
      {"a character cut between pieces", {"Сы", std::string("\xD1"), std::string("\x80;\n")}, true},
      {"Windows-1251 Cyrillic", {Utf8ToCp1251("8;Сыр Российский;689.00;1;30;\n")}, false},
      {"ASCII only", {"7;Bread;1.20;0;-1;\n"}, false},
      {"ends inside a character", {std::string("7;\xD0")}, false},
      {"overlong", {std::string("\xC0\xAF")}, false},
      {"surrogate", {std::string("\xED\xA0\x80")}, false},
      {"past U+10FFFF", {std::string("\xF4\x90\x80\x80")}, false},
      {"four bytes", {std::string("\xF0\x9F\x8D\x9E")}, true},
  };
  for (const Case& c : cases) {
    Utf8Sniffer sniffer;
    // One sniffer takes all the pieces of a case: D1 at the end of one piece sets need_ to 1, and
    // 80 at the start of the next completes the character.
    for (const std::string& piece : c.pieces) sniffer.Add(piece);
    EXPECT_EQ(sniffer.IsUtf8(), c.utf8) << c.name;
  }
}

}  // namespace
}  // namespace velk
