// A plug-in built for another version of the scale-link interface: it refuses every program of
// this one, as velksm_plugin.h asks.
#include "scalelink/velksm_plugin.h"

extern "C" __attribute__((visibility("default"))) velk::HRESULT VelkSMCreateLink(
    uint32_t interface_version, velk::ITVelkSM** link) {
  *link = nullptr;
  return interface_version == velk::kVelkSMInterfaceVersion + 1 ? velk::kENotImpl
                                                                : velk::kVelkEInterfaceVersion;
}
