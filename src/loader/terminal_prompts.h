// Operator prompts on the console: boxes are framed UTF-8 text on standard error; the operator
// answers on standard input when it is a terminal. Without a terminal nobody can answer: boxes
// do not wait, and the failed-call question takes Yes, so that a batch run stops before an
// empty value is written anywhere.
#ifndef VELKCONS_LOADER_TERMINAL_PROMPTS_H_
#define VELKCONS_LOADER_TERMINAL_PROMPTS_H_

#include <istream>
#include <ostream>

#include "loader/operator_prompts.h"

namespace velk {

class TerminalPrompts : public OperatorPrompts {
 public:
  TerminalPrompts(std::istream& in, std::ostream& err, bool interactive);

  void ShowMessage(std::string_view text) override;
  Answer Ask(std::string_view caption, std::string_view text) override;

 private:
  void Frame(std::string_view caption, std::string_view text);

  std::istream& in_;
  std::ostream& err_;
  bool interactive_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_TERMINAL_PROMPTS_H_
