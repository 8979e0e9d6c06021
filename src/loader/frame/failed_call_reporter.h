// The failed-call reporter: a getter on the scale link that returns a negative status is put
// before the operator, who ends the program (Yes), goes on with the empty value (No), or stops
// in the debugger (Cancel).
#ifndef VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_
#define VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_

#include <string>
#include <string_view>

#include "loader/frame/operator_prompts.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Thrown when the operator chose to end the program; the driver turns it into the line
// "Abnormal program termination" and exit status 3, without closing the link.
struct AbnormalTermination {};

// The report text: "'expr': message @ module/line", or the hexadecimal form when the status
// has no message text.
std::string FailedCallText(HRESULT status, std::string_view expression, std::string_view module,
                           int line);

class FailedCallReporter {
 public:
  // `module` names the declarations in reports: "VelkSM_TLB", or "VELKSM_TLB" in the label
  // format transfer.
  FailedCallReporter(OperatorPrompts& prompts, std::string_view module);

  // Does nothing for a status of 0 or more; otherwise asks the operator and may throw
  // AbnormalTermination.
  void Check(HRESULT status, std::string_view expression, int line);

 private:
  OperatorPrompts& prompts_;
  std::string module_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_FAILED_CALL_REPORTER_H_
