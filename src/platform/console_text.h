// Output for a console that takes whole characters: UTF-8 bytes cut into pieces of complete text,
// with a character whose bytes are split between two writes held back until the rest arrives.
// The erase-line sequence "\033[K" (erase to the end of the line) comes out as a piece of its
// own, so that a console without escape sequences can act on it through its own calls.
#ifndef VELKCONS_PLATFORM_CONSOLE_TEXT_H_
#define VELKCONS_PLATFORM_CONSOLE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace velk {

class ConsoleText {
 public:
  struct Piece {
    bool erase_line = false;
    std::string text;  // complete UTF-8 characters; empty for an erase
  };

  // The pieces that `bytes`, after what was held back, complete.
  std::vector<Piece> Take(std::string_view bytes);
  // Everything still held back, as text (a broken character stays broken).
  std::string Rest();

 private:
  std::string pending_;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_CONSOLE_TEXT_H_
