#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

// The pieces of each write in turn, as "text" and "<K>" for an erase, joined by '|'.
std::string Pieces(ConsoleText& console, const std::vector<std::string>& writes) {
  std::string shown;
  for (const std::string& bytes : writes) {
    for (const ConsoleText::Piece& piece : console.Take(bytes)) {
      if (!shown.empty()) shown += '|';
      shown += piece.erase_line ? "<K>" : piece.text;
    }
    shown += '/';
  }
  return shown;
}

TEST(ConsoleTextTest, HoldsBackSplitCharactersAndSequences) {
  struct Case {
    std::vector<std::string> writes;
    const char* pieces;
  };
  const Case cases[] = {
      {{"abc\n"}, "abc\n/"},
      // "Ош" split inside its second character.
      {{"\xD0\x9E\xD1", "\x88!"}, "\xD0\x9E/|\xD1\x88!/"},
      {{"\r\033[K=="}, "\r|<K>|==/"},
      {{"\r\033", "[", "K="}, "\r//|<K>|=/"},
      // An escape that is not the erase sequence is plain text.
      {{"\033[1mx"}, "\033[1mx/"},
      // Broken UTF-8 moves on byte by byte instead of stalling.
      {{"\xD0x\xFF"}, "\xD0x\xFF/"},
  };
  for (const Case& c : cases) {
    ConsoleText console;
    EXPECT_EQ(Pieces(console, c.writes), c.pieces);
    EXPECT_EQ(console.Rest(), "");
  }
  ConsoleText console;
  EXPECT_EQ(Pieces(console, {"a\xE2\x82"}), "a/");
  EXPECT_EQ(console.Rest(), "\xE2\x82");
}

}  // namespace
}  // namespace velk
