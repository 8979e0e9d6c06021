/*
 * Writes each diagnostic to the stream, flushed at once, and passes failure reasons to
 * SetLinkErrorInfo.
 */
#include "scalelink/stream_diagnostics.h"

#include "scalelink/link_error_info.h"

namespace velk {

void StreamDiagnostics::Diagnostic(const std::string& line) {
  out_ << "VelkSM: " << line << std::endl;
}

void StreamDiagnostics::FailureReason(const std::string& why) { SetLinkErrorInfo(why); }

}  // namespace velk
