// The scale-link component that VELKSM_COMPONENT names, created through the seam of the system:
// a plug-in (velksm_plugin.h) on POSIX systems, a COM component on Windows.
#ifndef VELKCONS_COMPONENT_LINK_COMPONENT_H_
#define VELKCONS_COMPONENT_LINK_COMPONENT_H_

#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {

enum class ComponentOutcome {
  kCreated,  // *link holds the component's link, with one reference
  kNone,     // no name, and no component stands in for the built-in link on this system
  kFailed,   // *error says which component, which name and the system's words
};

// Creates the component `name`; an empty name asks for the component that stands in for the
// built-in link on this system, if any. `which` gets what the trace and the run summary call it.
ComponentOutcome CreateComponent(const std::string& name, ITVelkSM** link, std::string* which,
                                 std::string* error);

}  // namespace velk

#endif  // VELKCONS_COMPONENT_LINK_COMPONENT_H_
