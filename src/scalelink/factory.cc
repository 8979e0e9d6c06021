/*
 * Makes the network link by identifier, hands a link its numbers and wraps it for tracing. The
 * functions share no state, only the link a caller passes along. Where a link offers no settings
 * or the trace file does not open, the caller goes on with the link as it was.
 */
#include "scalelink/factory.h"

#include <string>

#include "scalelink/trace_file_sink.h"
#include "scalelink/tracing_link.h"
#include "scalelink/tvelksm.h"

namespace velk {

HRESULT CreateInstance(const GUID& clsid, const GUID& iid, ITVelkSM** out) {
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  // The class is judged first: with both identifiers wrong the answer is kClassNotRegistered, not
  // kENoInterface.
  if (!(clsid == CLSID_TVelkSM)) return kClassNotRegistered;
  if (!(iid == IID_ITVelkSM)) return kENoInterface;
  *out = new TVelkSM();
  return kSOk;
}

void HandSettings(ITVelkSM& link, const LinkSettings& settings, ITVelkSMDiagnostics* diagnostics) {
  void* object = nullptr;
  if (link.QueryInterface(IID_ITVelkSMSettings, &object) < 0 || object == nullptr) return;
  auto* target = static_cast<ITVelkSMSettings*>(object);
  target->set_Port(settings.port);
  target->set_TimeoutMs(settings.timeout_ms);
  target->set_Window(settings.window);
  target->set_Diagnostics(diagnostics);
}

ITVelkSM* TraceLink(ITVelkSM* link, const std::string& trace, const std::string& which,
                    FileSystem& files, std::ostream& err) {
  if (trace.empty()) return link;
  TraceSink sink;
  if (const Status opened = OpenTraceFile(files, trace, &sink); !opened.ok()) {
    err << "VelkSM: " << opened.Message() << std::endl;
    return link;
  }
  sink("# link: " + which);
  return new TracingLink(link, std::move(sink));
}

}  // namespace velk
