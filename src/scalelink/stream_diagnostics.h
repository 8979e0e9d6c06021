// The program's sink for a scale link's diagnostics: each line to a stream (VelkCons's standard
// error) as "VelkSM: LINE", and the reason of the failing call kept until the program's message
// about that call takes it. It is the one channel through which the program learns why a call
// failed.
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

  // The reason the last failing call gave, or empty; taking it clears it, so that it names no
  // later failure.
  std::string TakeFailureReason();

 private:
  std::ostream& out_;
  std::string reason_;
};

// `sink`'s reason taken, or empty without a sink.
std::string TakeFailureReason(StreamDiagnostics* sink);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_STREAM_DIAGNOSTICS_H_
