// The type information of ITVelkSM and ITVelkSMSettings, loaded from the type library, through
// which the COM object's IDispatch names and calls their members.
#ifndef VELKCONS_COMPONENT_COM_TYPE_INFO_WINDOWS_H_
#define VELKCONS_COMPONENT_COM_TYPE_INFO_WINDOWS_H_

#include <oaidl.h>
#include <wrl/client.h>

#include <string>

namespace velk {

// The type information the object's IDispatch answers with.
struct LinkTypeInfo {
  Microsoft::WRL::ComPtr<ITypeInfo> link;
  Microsoft::WRL::ComPtr<ITypeInfo> settings;

  // From the type library `library` (a module's path, followed by "\N" for its N-th type
  // library resource).
  ::HRESULT Load(const std::wstring& library);
};

}  // namespace velk

#endif  // VELKCONS_COMPONENT_COM_TYPE_INFO_WINDOWS_H_
