#include "component/link_component.h"

namespace velk {

ComponentOutcome CreateComponent(const std::string& name, ITVelkSM** link, std::string* which,
                                 std::string* error) {
  *link = nullptr;
  (void)which;
  if (name.empty()) return ComponentOutcome::kNone;
  *error = "the scale-link component " + name +
           " cannot be loaded: components are not supported on Windows";
  return ComponentOutcome::kFailed;
}

}  // namespace velk
