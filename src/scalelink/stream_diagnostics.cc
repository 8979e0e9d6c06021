/*
 * Prints diagnostic lines and holds the newest failure reason until it is taken.
 */
#include "scalelink/stream_diagnostics.h"

#include <utility>

namespace velk {

void StreamDiagnostics::Diagnostic(const std::string& line) {
  // std::endl also flushes, so the line is out before the call returns.
  out_ << "VelkSM: " << line << std::endl;
}

void StreamDiagnostics::FailureReason(const std::string& why) { reason_ = why; }

std::string StreamDiagnostics::TakeFailureReason() { return std::exchange(reason_, std::string()); }

std::string TakeFailureReason(StreamDiagnostics* sink) {
  return sink == nullptr ? std::string() : sink->TakeFailureReason();
}

}  // namespace velk
