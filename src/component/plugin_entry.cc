// libvelksm.so: our TCP link as a plug-in (velksm_plugin.h), for programs that load their scale
// link at run time. The library exports this one function and nothing else (velksm.map).
#include <new>
#include <type_traits>

#include "scalelink/tvelksm.h"
#include "scalelink/velksm_plugin.h"

extern "C" __attribute__((visibility("default"))) velk::HRESULT VelkSMCreateLink(
    uint32_t interface_version, velk::ITVelkSM** link) {
  if (link == nullptr) return velk::kEPointer;
  *link = nullptr;
  if (interface_version != velk::kVelkSMInterfaceVersion) return velk::kVelkEInterfaceVersion;
  try {
    *link = new velk::TVelkSM();
  } catch (const std::bad_alloc&) {
    return velk::kEOutOfMemory;
  }
  return velk::kSOk;
}

static_assert(std::is_same_v<decltype(&VelkSMCreateLink), velk::VelkSMCreateLinkFunction>);
