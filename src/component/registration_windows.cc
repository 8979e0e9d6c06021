#include "component/registration_windows.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>
#include <olectl.h>
#include <wrl/client.h>

#include <string_view>
#include <system_error>

#include "component/velksm_idl.h"
#include "platform/status.h"

namespace velk {
namespace {

constexpr wchar_t kDescription[] = L"VelkSM scale link over TCP";

std::wstring GuidText(const ::GUID& id) {
  // A GUID in braces takes 38 characters and the terminating null one more, so 40 are enough.
  wchar_t text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

// The registry's answer `status` (ERROR_SUCCESS or a system error) as a Status.
Status RegistryStatus(std::string_view step, LONG status) {
  if (status == ERROR_SUCCESS) return Status();
  return Status::Error(step, std::error_code(static_cast<int>(status), std::system_category()));
}

// Sets the value `name` (the key's default for null) of the key `path` under the machine's
// classes, creating the key.
Status SetValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + path).c_str(), 0,
                                nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  return RegistryStatus("set a registry value", status);
}

// Removes the key `path` under the machine's classes with all below it; ok when it is absent.
Status DeleteTree(const std::wstring& path) {
  const LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + path).c_str());
  return RegistryStatus("delete a registry key",
                        status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status);
}

}  // namespace

::HRESULT RegisterServer(const std::wstring& dll) {
  const std::wstring clsid = L"CLSID\\" + GuidText(::CLSID_TVelkSM);
  const struct {
    std::wstring path;
    const wchar_t* name;
    std::wstring value;
  } values[] = {
      {clsid, nullptr, kDescription},
      {clsid + L"\\InprocServer32", nullptr, dll},
      // One thread, the creator's: calls from other apartments are marshalled to it.
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsid + L"\\ProgID", nullptr, kVersionedProgId},
      {clsid + L"\\VersionIndependentProgID", nullptr, kProgId},
      {clsid + L"\\TypeLib", nullptr, GuidText(::LIBID_VelkSM)},
      {clsid + L"\\Version", nullptr, L"1.0"},
      {kProgId, nullptr, kDescription},
      {std::wstring(kProgId) + L"\\CLSID", nullptr, GuidText(::CLSID_TVelkSM)},
      {std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId},
      {kVersionedProgId, nullptr, kDescription},
      {std::wstring(kVersionedProgId) + L"\\CLSID", nullptr, GuidText(::CLSID_TVelkSM)},
  };
  for (const auto& value : values) {
    if (!SetValue(value.path, value.name, value.value).ok()) {
      UnregisterServer();
      return SELFREG_E_CLASS;
    }
  }
  Microsoft::WRL::ComPtr<ITypeLib> types;
  if (FAILED(LoadTypeLibEx(dll.c_str(), REGKIND_REGISTER, &types))) {
    UnregisterServer();
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

::HRESULT UnregisterServer() {
  ::HRESULT status = S_OK;
  for (const std::wstring& path : {L"CLSID\\" + GuidText(::CLSID_TVelkSM), std::wstring(kProgId),
                                   std::wstring(kVersionedProgId)}) {
    if (!DeleteTree(path).ok()) status = SELFREG_E_CLASS;
  }
  const ::HRESULT types = UnRegisterTypeLib(::LIBID_VelkSM, 1, 0, LANG_NEUTRAL, SYS_WIN64);
  if (FAILED(types) && types != TYPE_E_REGISTRYACCESS && types != TYPE_E_CANTLOADLIBRARY &&
      types != TYPE_E_LIBNOTREGISTERED) {
    status = SELFREG_E_TYPELIB;
  }
  return status;
}

}  // namespace velk
