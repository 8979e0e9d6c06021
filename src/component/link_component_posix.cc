#include "component/link_component.h"

#include "platform/code_file.h"
#include "platform/shared_library.h"
#include "scalelink/status_text.h"
#include "scalelink/velksm_plugin.h"

namespace velk {

ComponentOutcome CreateComponent(const std::string& name, ITVelkSM** link, std::string* which,
                                 std::string* error) {
  *link = nullptr;
  if (name.empty()) return ComponentOutcome::kNone;
  const std::string component = "the scale-link component " + name;
  std::string why;
  // Stays loaded until the program ends: the link's code runs until its last Release.
  SharedLibrary library;
  if (!OpenCodeFile(name, &library, &why)) {
    *error = component + " cannot be loaded: " + why;
    return ComponentOutcome::kFailed;
  }
  auto create =
      reinterpret_cast<VelkSMCreateLinkFunction>(library.Find(kVelkSMCreateLinkSymbol, &why));
  if (create == nullptr) {
    *error = component + " has no " + kVelkSMCreateLinkSymbol + ": " + why;
    return ComponentOutcome::kFailed;
  }
  HRESULT status = kEUnexpected;
  // The contract lets no exception out of the plug-in; one that does would end the program.
  try {
    status = create(kVelkSMInterfaceVersion, link);
  } catch (...) {
    *link = nullptr;
    *error = component + ": " + kVelkSMCreateLinkSymbol + " threw an exception";
    return ComponentOutcome::kFailed;
  }
  if (status < 0 || *link == nullptr) {
    *link = nullptr;
    *error =
        component + ": " + kVelkSMCreateLinkSymbol + " failed with status " + StatusHex(status);
    if (auto text = StatusMessageText(status)) *error += ": " + std::string(*text);
    if (status == kVelkEInterfaceVersion) {
      *error += " This program's is version " + std::to_string(kVelkSMInterfaceVersion) + ".";
    }
    return ComponentOutcome::kFailed;
  }
  *which = "plug-in " + name;
  return ComponentOutcome::kCreated;
}

}  // namespace velk
