// The operator's side of a run: message boxes with one OK button, the failed-call question, and
// the terminate request after which message boxes no longer wait.
#ifndef VELKCONS_LOADER_FRAME_OPERATOR_PROMPTS_H_
#define VELKCONS_LOADER_FRAME_OPERATOR_PROMPTS_H_

#include <string_view>

namespace velk {

enum class Answer { kYes, kNo, kCancel };

// The box of a run that cannot reach the scale, from the connection at the start or from a
// section that finds the link gone.
inline constexpr std::string_view kConnectFailedText =
    "Ошибка! Невозможно подключиться к весам! Завершение приложения!";

class OperatorPrompts {
 public:
  virtual ~OperatorPrompts() = default;

  // Shows `text` (UTF-8) and waits until the operator closes it, unless termination was
  // requested.
  virtual void ShowMessage(std::string_view text) = 0;

  // A question with the buttons Yes, No and Cancel.
  virtual Answer Ask(std::string_view caption, std::string_view text) = 0;

  // The request to end the application: the run goes on, but boxes stop waiting.
  void RequestTerminate() { terminate_requested_ = true; }
  bool terminate_requested() const { return terminate_requested_; }

 private:
  bool terminate_requested_ = false;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_OPERATOR_PROMPTS_H_
