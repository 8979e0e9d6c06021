// A plug-in that breaks its contract: an exception leaves its entry point.
#include <stdexcept>

#include "scalelink/velksm_plugin.h"

extern "C" __attribute__((visibility("default"))) velk::HRESULT VelkSMCreateLink(
    uint32_t, velk::ITVelkSM** link) {
  *link = nullptr;
  throw std::runtime_error("the driver's own fault");
}
