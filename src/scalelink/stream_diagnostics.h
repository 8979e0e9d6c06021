// The program's sink for a scale link's diagnostics: each line to a stream (VelkCons's standard
// error) as "VelkSM: LINE", each failure reason into the link error information
// (link_error_info.h) that the program's messages name.
#ifndef VELKCONS_SCALELINK_STREAM_DIAGNOSTICS_H_
#define VELKCONS_SCALELINK_STREAM_DIAGNOSTICS_H_

#include <ostream>
#include <string>

#include "scalelink/velksm_settings.h"

namespace velk {

class StreamDiagnostics : public ITVelkSMDiagnostics {
 public:
  explicit StreamDiagnostics(std::ostream& out) : out_(out) {}

  void Diagnostic(const std::string& line) override;
  void FailureReason(const std::string& why) override;

 private:
  std::ostream& out_;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_STREAM_DIAGNOSTICS_H_
