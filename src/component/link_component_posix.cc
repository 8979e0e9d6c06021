#include "component/link_component.h"

#include <filesystem>

#include "platform/code_file.h"
#include "platform/shared_library.h"
#include "scalelink/status_text.h"
#include "scalelink/velksm_plugin.h"

namespace velk {

Status CreateComponent(const std::string& name, ITVelkSM** link, std::string* which) {
  *link = nullptr;
  if (name.empty()) return Status();
  const std::string component = "the scale-link component " + name;
  // Stays loaded until the program ends: the link's code runs until its last Release.
  SharedLibrary library;
  std::filesystem::path file;
  if (Status opened = OpenCodeFile(name, &library, &file); !opened.ok()) {
    return opened.Within(component + " cannot be loaded");
  }
  void* symbol = nullptr;
  if (Status found = library.Find(kVelkSMCreateLinkSymbol, &symbol); !found.ok()) {
    return found.Within(component + " has no " + kVelkSMCreateLinkSymbol);
  }
  auto create = reinterpret_cast<VelkSMCreateLinkFunction>(symbol);
  HRESULT status = kEUnexpected;
  // The contract lets no exception out of the plug-in; one that does would end the program.
  try {
    status = create(kVelkSMInterfaceVersion, link);
  } catch (...) {
    *link = nullptr;
    return Status::Error(component + ": " + kVelkSMCreateLinkSymbol + " threw an exception");
  }
  if (status < 0 || *link == nullptr) {
    *link = nullptr;
    std::string why =
        component + ": " + kVelkSMCreateLinkSymbol + " failed with status " + StatusHex(status);
    if (auto text = StatusMessageText(status)) why += ": " + std::string(*text);
    if (status == kVelkEInterfaceVersion) {
      why += " This program's is version " + std::to_string(kVelkSMInterfaceVersion) + ".";
    }
    return Status::Error(why);
  }
  *which = "plug-in " + name;
  return Status();
}

}  // namespace velk
