// VelkSMDispatchOnly.dll, for the tests: our TCP link behind IDispatch alone, under a class of
// its own (dispatch_only_test.idl), as a driver of another make that knows only the names of
// the interface. Its names come from VelkSM's type library, its second type library resource.
#include <windows.h>

#include <string>

#include "component/class_factory_windows.h"
#include "component/com_tvelksm_windows.h"
#include "scalelink/factory.h"

namespace {

// {5E1C0A21-7D2B-4C3E-9A41-0B6F5211C011}, the class of dispatch_only_test.idl.
constexpr ::CLSID kDispatchOnlyClass = {
    0x5e1c0a21, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x11}};

HMODULE dll_module = nullptr;

::HRESULT CreateDispatchOnly(REFIID iid, void** object) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(dll_module, path, MAX_PATH);
  velk::LinkTypeInfo types;
  const ::HRESULT loaded = types.Load(std::wstring(path, length) + L"\\2");
  if (FAILED(loaded)) return loaded;
  velk::ITVelkSM* link = nullptr;
  const velk::HRESULT created =
      velk::CreateInstance(velk::CLSID_TVelkSM, velk::IID_ITVelkSM, &link);
  if (created < 0) return created;
  return velk::CreateComLink(link, types, velk::ComInterfaces::kDispatchOnly, iid, object);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dll_module = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object != nullptr) *object = nullptr;
  if (clsid != kDispatchOnlyClass) return CLASS_E_CLASSNOTAVAILABLE;
  return velk::GetClassFactory(CreateDispatchOnly, iid, object);
}

STDAPI DllCanUnloadNow() { return velk::CanUnloadServer(); }
