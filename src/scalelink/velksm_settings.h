// The settings interface of a scale link: what the program read from its settings table
// (link_settings.h), handed to the link it created, and the sink for the link's own
// diagnostics. A link offers it through QueryInterface(IID_ITVelkSMSettings); a link that
// answers no gets nothing and keeps its own defaults.
#ifndef VELKCONS_SCALELINK_VELKSM_SETTINGS_H_
#define VELKCONS_SCALELINK_VELKSM_SETTINGS_H_

#include <cstdint>
#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {

constexpr GUID IID_ITVelkSMSettings = {
    0x5e1c0a14, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x05}};

// Receives what a link has to say beyond its statuses. Texts are UTF-8, one line each, without
// a line end.
class ITVelkSMDiagnostics {
 public:
  // Something the person running the program must see: a peer that speaks another protocol,
  // say. VelkCons writes it to standard error.
  virtual void Diagnostic(const std::string& line) = 0;
  // Why the call that is about to return a failure failed ("127.0.0.1:5327: connect:
  // Connection refused"), for the program's own message about that call.
  virtual void FailureReason(const std::string& why) = 0;

 protected:
  ~ITVelkSMDiagnostics() = default;
};

class ITVelkSMSettings {
 public:
  // Take effect at the next set_Connected(true). A value outside the setting's range
  // (link_settings.h) is refused with kEInvalidArg and changes nothing.
  virtual HRESULT set_Port(int32_t port) = 0;
  virtual HRESULT set_TimeoutMs(int32_t milliseconds) = 0;
  virtual HRESULT set_Window(int32_t window) = 0;
  // Where the link's diagnostics go; null for nowhere (the default). The sink must outlive the
  // link, or be replaced before it goes.
  virtual HRESULT set_Diagnostics(ITVelkSMDiagnostics* sink) = 0;

 protected:
  ~ITVelkSMSettings() = default;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_SETTINGS_H_
