#include "platform/component_runtime.h"

#include <objbase.h>

namespace velk {

// The status is not examined: a thread that already is in an apartment keeps it, and a link that
// cannot be created through COM then says so itself.
void EnterComponentApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void LeaveComponentApartment() { CoUninitialize(); }

}  // namespace velk
