#include "scalelink/factory.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/file_system.h"
#include "scalelink/trace_file_sink.h"
#include "scalelink/tracing_link.h"
#include "scalelink/tvelksm.h"

namespace velk {

HRESULT CreateInstance(const GUID& clsid, const GUID& iid, ITVelkSM** out) {
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  if (!(clsid == CLSID_TVelkSM)) return kClassNotRegistered;
  if (!(iid == IID_ITVelkSM)) return kENoInterface;
  ITVelkSM* link = new TVelkSM();
  const char* trace = std::getenv("VELKSM_TRACE");
  if (trace != nullptr && *trace != '\0') {
    TraceSink sink;
    std::string error;
    if (OpenTraceFile(FileSystem::Default(), trace, &sink, &error)) {
      link = new TracingLink(link, std::move(sink));
    } else {
      // The run goes on untraced: a trace is for support, not a reason to stop a load.
      std::cerr << "VelkSM: " << error << std::endl;
    }
  }
  *out = link;
  return kSOk;
}

}  // namespace velk
