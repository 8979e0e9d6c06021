/*
 * Loads the type library without registering it and takes from it the descriptions of the two
 * interfaces that the COM object's IDispatch serves. Load stops at the first failure and returns
 * its status, so both pointers can be relied on only after success.
 */
#include "component/com_type_info_windows.h"

#include <utility>

#include "component/velksm_idl.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// The vtable interface behind the type information of `iid` in `library`: the interface its
// calls go through.
::HRESULT InterfaceTypeInfo(ITypeLib* library, const ::GUID& iid, ComPtr<ITypeInfo>* info) {
  ComPtr<ITypeInfo> found;
  ::HRESULT status = library->GetTypeInfoOfGuid(iid, &found);
  if (FAILED(status)) return status;
  TYPEATTR* attributes = nullptr;
  status = found->GetTypeAttr(&attributes);
  if (FAILED(status)) return status;
  // A dual interface is described twice, as a dispatch interface and as a vtable interface. Index
  // -1 below asks the first description for its vtable partner.
  const bool dual_dispatch =
      attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
  // The attributes belong to the type information, so what is needed from them is read before
  // this.
  found->ReleaseTypeAttr(attributes);
  if (dual_dispatch) {
    HREFTYPE interface_type = 0;
    status = found->GetRefTypeOfImplType(-1, &interface_type);
    if (SUCCEEDED(status)) status = found->GetRefTypeInfo(interface_type, &found);
    if (FAILED(status)) return status;
  }
  *info = std::move(found);
  return S_OK;
}

}  // namespace

::HRESULT LinkTypeInfo::Load(const std::wstring& library) {
  ComPtr<ITypeLib> types;
  ::HRESULT status = LoadTypeLibEx(library.c_str(), REGKIND_NONE, &types);
  if (SUCCEEDED(status)) status = InterfaceTypeInfo(types.Get(), ::IID_ITVelkSM, &link);
  if (SUCCEEDED(status)) status = InterfaceTypeInfo(types.Get(), ::IID_ITVelkSMSettings, &settings);
  return status;
}

}  // namespace velk
