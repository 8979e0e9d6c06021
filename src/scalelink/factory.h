// Creation of a scale-link instance by class and interface identifier, the stand-in for
// in-process component creation, and what the program does with a link it created: hand it
// its settings and trace it.
#ifndef VELKCONS_SCALELINK_FACTORY_H_
#define VELKCONS_SCALELINK_FACTORY_H_

#include <ostream>
#include <string>

#include "platform/file_system.h"
#include "scalelink/link_settings.h"
#include "scalelink/velksm_settings.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// CLSID_TVelkSM with IID_ITVelkSM gives a new network link, with the default settings; any
// other identifier fails. *out is null on failure.
HRESULT CreateInstance(const GUID& clsid, const GUID& iid, ITVelkSM** out);

// Hands the numbers of `settings` and the sink to a link that offers ITVelkSMSettings. A link
// without it keeps its own; a value that a link refuses is left out (a foreign link takes what
// it can).
void HandSettings(ITVelkSM& link, const LinkSettings& settings, ITVelkSMDiagnostics* diagnostics);

// With `trace` naming a file: `link` seen through a TracingLink whose lines are appended to it,
// after a first line "# link: WHICH". A file that cannot be opened is said on `err` and the
// link stays untraced: a trace is for support, not a reason to stop a load. Takes over the
// caller's reference to `link` and gives the one to the link to use.
ITVelkSM* TraceLink(ITVelkSM* link, const std::string& trace, const std::string& which,
                    FileSystem& files, std::ostream& err);

// What the trace and the run summary call our own link when it is built into the program.
constexpr char kBuiltInLinkName[] = "built-in TVelkSM";

}  // namespace velk

#endif  // VELKCONS_SCALELINK_FACTORY_H_
