// Operator prompts on the console: boxes are framed UTF-8 text on standard error; the operator
// answers on standard input when it is a terminal. Without a terminal nobody can answer: boxes
// do not wait, and the failed-call question takes Yes, so that a batch run stops before an
// empty value is written anywhere. After the terminate request nothing waits either, the
// question included, which then takes Yes as well.
#ifndef VELKCONS_LOADER_FRAME_TERMINAL_PROMPTS_H_
#define VELKCONS_LOADER_FRAME_TERMINAL_PROMPTS_H_

#include <istream>
#include <ostream>

#include "loader/frame/operator_prompts.h"

namespace velk {

class TerminalPrompts : public OperatorPrompts {
 public:
  // `err_is_terminal`: a box first wipes what a progress line left on the current line.
  TerminalPrompts(std::istream& in, std::ostream& err, bool interactive,
                  bool err_is_terminal = false);

  void ShowMessage(std::string_view text) override;
  Answer Ask(std::string_view caption, std::string_view text) override;

 private:
  void Frame(std::string_view caption, std::string_view text);

  std::istream& in_;
  std::ostream& err_;
  bool interactive_;
  bool err_is_terminal_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_TERMINAL_PROMPTS_H_
