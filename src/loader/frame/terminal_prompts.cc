/*
 * Shows the operator framed boxes and, for a question, turns the first character of a typed line
 * into an answer. ShowMessage and Ask both draw through Frame, then wait for input only while the
 * console is interactive and termination has not been requested.
 */
#include "loader/frame/terminal_prompts.h"

#include <string>

namespace velk {

namespace {
constexpr std::string_view kRule =
    "========================================================================\n";
}  // namespace

TerminalPrompts::TerminalPrompts(std::istream& in, std::ostream& err, bool interactive,
                                 bool err_is_terminal)
    : in_(in), err_(err), interactive_(interactive), err_is_terminal_(err_is_terminal) {}

void TerminalPrompts::Frame(std::string_view caption, std::string_view text) {
  // The carriage return goes to the first column and ESC [K erases to the end of the line.
  if (err_is_terminal_) err_ << "\r\033[K";
  err_ << kRule;
  if (!caption.empty()) err_ << caption << '\n';
  err_ << text << '\n' << kRule;
}

void TerminalPrompts::ShowMessage(std::string_view text) {
  Frame("VelkCons", text);
  if (interactive_ && !terminate_requested()) {
    err_ << "[OK: Enter] " << std::flush;
    std::string line;
    std::getline(in_, line);
  }
  err_.flush();
}

Answer TerminalPrompts::Ask(std::string_view caption, std::string_view text) {
  Frame(caption, text);
  if (!interactive_ || terminate_requested()) {
    err_.flush();
    return Answer::kYes;
  }
  for (;;) {
    err_ << "[Y/N/C] " << std::flush;
    std::string line;
    // End of input or a read error counts as Yes; asking again would loop forever.
    if (!std::getline(in_, line)) return Answer::kYes;
    // The switch below needs a first character.
    if (line.empty()) continue;
    switch (line[0]) {
      case 'Y':
      case 'y':
        return Answer::kYes;
      case 'N':
      case 'n':
        return Answer::kNo;
      case 'C':
      case 'c':
        return Answer::kCancel;
      default:
        break;
    }
  }
}

}  // namespace velk
