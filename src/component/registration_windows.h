// The registration of TVelkSM for other programs (regsvr32 VelkSM.dll): the class with its
// in-process server, the ProgIDs VelkSM.TVelkSM and VelkSM.TVelkSM.1, and the type library.
#ifndef VELKCONS_COMPONENT_REGISTRATION_WINDOWS_H_
#define VELKCONS_COMPONENT_REGISTRATION_WINDOWS_H_

#include <objbase.h>

#include <string>

namespace velk {

constexpr wchar_t kProgId[] = L"VelkSM.TVelkSM";
constexpr wchar_t kVersionedProgId[] = L"VelkSM.TVelkSM.1";

// Registers the server in the DLL at `dll` (a full path) for the whole machine.
::HRESULT RegisterServer(const std::wstring& dll);
// Removes what RegisterServer wrote; S_OK also when nothing was registered.
::HRESULT UnregisterServer();

}  // namespace velk

#endif  // VELKCONS_COMPONENT_REGISTRATION_WINDOWS_H_
