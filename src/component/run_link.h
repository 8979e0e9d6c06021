// The scale link of a run: the component that the settings name or, without one, the link that
// stands in for it, with the program's settings and diagnostics handed to it and, when asked
// for, a trace of every call.
#ifndef VELKCONS_COMPONENT_RUN_LINK_H_
#define VELKCONS_COMPONENT_RUN_LINK_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"
#include "scalelink/link_settings.h"
#include "scalelink/velksm_settings.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Creates the link: the component of settings.component (link_component.h); with none named,
// the system's component when it has one, else the built-in TVelkSM. `which` gets what the
// trace and the run summary call the link. Fails, its message the reason and *link null: as
// invalid, with every one of `setting_errors` (of ReadLinkSettings) when there are any; with the
// component's reason when it cannot be created (the built-in link does not stand in for a
// component that was named); with the status of the built-in link's creation.
Status CreateRunLink(const LinkSettings& settings, const std::vector<std::string>& setting_errors,
                     ITVelkSMDiagnostics* diagnostics, FileSystem& files, std::ostream& err,
                     ITVelkSM** link, std::string* which);

}  // namespace velk

#endif  // VELKCONS_COMPONENT_RUN_LINK_H_
