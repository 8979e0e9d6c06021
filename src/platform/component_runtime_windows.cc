#include "platform/component_runtime.h"

#include <objbase.h>
#include <windows.h>

namespace velk {

// The status is not examined: a thread that already is in an apartment keeps it, and a link that
// cannot be created through COM then says so itself.
void EnterComponentApartment() {
  // Whatever DLL the component brings in, COM's own loads included, comes from the program's
  // folder, System32 or the DLL's own folder: never from the working directory, a store's data
  // folder, nor from PATH.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void LeaveComponentApartment() { CoUninitialize(); }

}  // namespace velk
