/*
 * Words a failed call on the scale link and puts it before the operator, whose answer decides
 * whether the run goes on. Check builds its question with FailedCallText and stores a Yes in the
 * shared RunFlags. ended() reads the same flag, so one Yes silences every later Check on those
 * flags.
 */
#include "loader/frame/failed_call_reporter.h"

#include <cinttypes>
#include <cstdio>

#include "platform/terminal.h"
#include "scalelink/status_text.h"

namespace velk {

std::string FailedCallText(HRESULT status, std::string_view expression, std::string_view module,
                           int line) {
  std::string text;
  if (auto message = StatusMessageText(status)) {
    text = "'" + std::string(expression) + "': " + std::string(*message) + " @ " +
           std::string(module) + "/" + std::to_string(line);
  } else {
    char buffer[64];
    // The same 32 bits are shown unsigned in hexadecimal and signed in decimal: -5 gives "FFFFFFFB
    // (-5)".
    std::snprintf(buffer, sizeof buffer, "%" PRIX32 " (%" PRId32 ")", static_cast<uint32_t>(status),
                  status);
    text = "(" + std::string(expression) + ") Error: " + buffer + " @ " + std::string(module) +
           "/" + std::to_string(line);
  }
  return text;
}

FailedCallReporter::FailedCallReporter(OperatorPrompts& prompts, std::string_view module,
                                       RunFlags& flags)
    : prompts_(prompts), module_(module), flags_(flags) {}

void FailedCallReporter::Check(HRESULT status, std::string_view expression, int line) {
  if (status >= 0 || ended()) return;
  // Asked only for a failure that would be shown, since the settle may itself report on earlier
  // lines.
  if (settle_ && !settle_()) return;
  std::string question = FailedCallText(status, expression, module_, line) +
                         "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
  switch (prompts_.Ask("HRCHECK: ", question)) {
    case Answer::kYes:
      flags_.operator_ended = true;
      break;
    case Answer::kCancel:
      if (DebuggerAttached()) BreakIntoDebugger();
      break;
    case Answer::kNo:
      break;
  }
}

}  // namespace velk
