// VelkSM.dll: the in-process COM server of TVelkSM, our TCP link, for VelkCons.exe and for any
// other program of the shop. Its type library is embedded (velksm_dll.rc); its runtimes are
// linked statically, so that the DLL needs nothing beside it.
#include <windows.h>

#include <string>

#include "component/class_factory_windows.h"
#include "component/com_tvelksm_windows.h"
#include "component/registration_windows.h"
#include "component/velksm_idl.h"
#include "scalelink/factory.h"

namespace {

HMODULE dll_module = nullptr;

std::wstring DllPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(dll_module, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

::HRESULT CreateTVelkSM(REFIID iid, void** object) {
  // Looked up for each object: the loaded library is cached by the system, and no COM object
  // outlives the objects that hold it.
  velk::LinkTypeInfo types;
  const ::HRESULT loaded = types.Load(DllPath());
  if (FAILED(loaded)) return loaded;
  velk::ITVelkSM* link = nullptr;
  const velk::HRESULT created =
      velk::CreateInstance(velk::CLSID_TVelkSM, velk::IID_ITVelkSM, &link);
  if (created < 0) return created;
  return velk::CreateComLink(link, types, velk::ComInterfaces::kAll, iid, object);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    dll_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object != nullptr) *object = nullptr;
  if (clsid != CLSID_TVelkSM) return CLASS_E_CLASSNOTAVAILABLE;
  return velk::GetClassFactory(CreateTVelkSM, iid, object);
}

STDAPI DllCanUnloadNow() { return velk::CanUnloadServer(); }

STDAPI DllRegisterServer() { return velk::RegisterServer(DllPath()); }

STDAPI DllUnregisterServer() { return velk::UnregisterServer(); }
