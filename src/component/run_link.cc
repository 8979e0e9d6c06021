#include "component/run_link.h"

#include "component/link_component.h"
#include "scalelink/factory.h"
#include "scalelink/link_error_info.h"
#include "scalelink/result_codes.h"

namespace velk {

HRESULT CreateRunLink(const LinkSettings& settings, const std::vector<std::string>& setting_errors,
                      ITVelkSMDiagnostics* diagnostics, FileSystem& files, std::ostream& err,
                      ITVelkSM** link, std::string* which) {
  *link = nullptr;
  if (!setting_errors.empty()) {
    // A misconfiguration would otherwise look like a dead scale.
    std::string why = setting_errors.front();
    for (size_t i = 1; i < setting_errors.size(); ++i) why += "; " + setting_errors[i];
    SetLinkErrorInfo(why);
    return kVelkEConfig;
  }
  std::string error;
  ITVelkSM* created = nullptr;
  switch (CreateComponent(settings.component, &created, which, &error)) {
    case ComponentOutcome::kCreated:
      break;
    case ComponentOutcome::kNone: {
      const HRESULT status = CreateInstance(CLSID_TVelkSM, IID_ITVelkSM, &created);
      if (status < 0) return status;
      *which = kBuiltInLinkName;
      break;
    }
    case ComponentOutcome::kFailed:
      SetLinkErrorInfo(error);
      return kVelkEComponent;
  }
  HandSettings(*created, settings, diagnostics);
  // A setting the component refused (it keeps its own) is no reason of a later failure.
  TakeLinkErrorInfo();
  *link = TraceLink(created, settings.trace, *which, files, err);
  return kSOk;
}

}  // namespace velk
