#include "component/run_link.h"

#include "component/link_component.h"
#include "scalelink/factory.h"
#include "scalelink/status_text.h"

namespace velk {

Status CreateRunLink(const LinkSettings& settings, const std::vector<std::string>& setting_errors,
                     ITVelkSMDiagnostics* diagnostics, FileSystem& files, std::ostream& err,
                     ITVelkSM** link, std::string* which) {
  *link = nullptr;
  if (!setting_errors.empty()) {
    // A misconfiguration would otherwise look like a dead scale.
    std::string why = setting_errors.front();
    for (size_t i = 1; i < setting_errors.size(); ++i) why += "; " + setting_errors[i];
    return Status::Invalid(why);
  }
  ITVelkSM* created = nullptr;
  if (Status component = CreateComponent(settings.component, &created, which); !component.ok()) {
    return component;
  }
  if (created == nullptr) {
    const HRESULT status = CreateInstance(CLSID_TVelkSM, IID_ITVelkSM, &created);
    if (status < 0) {
      std::string why = "status " + StatusHex(status);
      if (auto name = StatusName(status)) why += ": " + std::string(*name);
      return Status::Error(why);
    }
    *which = kBuiltInLinkName;
  }
  // The sink is handed last: a setting the component refused (it keeps its own) tells it no
  // reason of a later failure.
  HandSettings(*created, settings, diagnostics);
  *link = TraceLink(created, settings.trace, *which, files, err);
  return Status();
}

}  // namespace velk
