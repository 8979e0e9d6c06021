// The failed-call reporter: a getter on the scale link that returns a negative status is put
// before the operator, who ends the program (Yes), goes on with the empty value (No), or stops
// in the debugger (Cancel; without a debugger attached, as No). The end is the run's flag
// RunFlags::operator_ended: the code that asks stops at once when it is set.
#ifndef VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_
#define VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_

#include <functional>
#include <string>
#include <string_view>

#include "loader/frame/operator_prompts.h"
#include "loader/frame/section_context.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// The report text: "'expr': message @ module/line", or the hexadecimal form when the status
// has no message text.
std::string FailedCallText(HRESULT status, std::string_view expression, std::string_view module,
                           int line);

class FailedCallReporter {
 public:
  // `module` names the declarations in reports: "VelkSM_TLB", or "VELKSM_TLB" in the label
  // format transfer. The operator's end goes into `flags`.
  FailedCallReporter(OperatorPrompts& prompts, std::string_view module, RunFlags& flags);

  // Does nothing for a status of 0 or more, nor when the settle (set_before_question) says the
  // section ends at an earlier line, nor once the operator ended the program; otherwise asks
  // the operator (caption "HRCHECK: ", the FailedCallText and the three choices) and on Yes sets
  // flags.operator_ended.
  void Check(HRESULT status, std::string_view expression, int line);

  // The operator chose to end the program.
  bool ended() const { return flags_.operator_ended; }

  // Called before the question is asked, so that what earlier lines still in flight have to say
  // comes first; when it returns false the section ends at an earlier line and nobody is asked.
  void set_before_question(std::function<bool()> settle) { settle_ = std::move(settle); }

 private:
  OperatorPrompts& prompts_;
  std::string module_;
  RunFlags& flags_;
  std::function<bool()> settle_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_
