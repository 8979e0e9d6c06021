// The scale-link component that VELKSM_COMPONENT names, created through the seam of the system:
// a plug-in (velksm_plugin.h) on POSIX systems, a COM component on Windows.
#ifndef VELKCONS_COMPONENT_LINK_COMPONENT_H_
#define VELKCONS_COMPONENT_LINK_COMPONENT_H_

#include <string>

#include "platform/status.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Creates the component `name`; an empty name asks for the component that stands in for the
// built-in link on this system, if any. On success *link holds the component's link, with one
// reference, and `which` what the trace and the run summary call it; or *link is null when there
// was no name and no component stands in on this system. Fails, with *link null, saying which
// component, which name and the system's words.
Status CreateComponent(const std::string& name, ITVelkSM** link, std::string* which);

}  // namespace velk

#endif  // VELKCONS_COMPONENT_LINK_COMPONENT_H_
