/*
 * Both calls are empty, so callers need no platform test around them.
 */
#include "platform/component_runtime.h"

namespace velk {

void EnterComponentApartment() {}

void LeaveComponentApartment() {}

}  // namespace velk
