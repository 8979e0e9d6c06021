// Components through COM: VELKSM_COMPONENT names a CLSID ("{...}"), a ProgID, or a DLL that is
// loaded and asked for its class object directly: by an absolute path, or by a bare name for a
// DLL beside the program (never from the working directory). Without a name, VelkSM.dll beside
// the program is created through the program's side-by-side manifest (nothing registered),
// else a registered TVelkSM; without either, the built-in link stands in.
#include "component/link_component.h"

#include <objbase.h>
#include <windows.h>
#include <wrl/client.h>

#include <filesystem>
#include <functional>
#include <string>

#include "component/com_link_adapter_windows.h"
#include "component/com_values_windows.h"
#include "component/velksm_idl.h"
#include "platform/code_file.h"
#include "platform/shared_library.h"
#include "platform/wide_text.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// The resource of VelkCons.exe that holds its side-by-side manifest (velkcons_link.rc).
constexpr WORD kLinkManifestResource = 100;
constexpr wchar_t kOurDll[] = L"VelkSM.dll";

// Creates an object of the component and gives its interface `iid`.
using MakeObject = std::function<::HRESULT(REFIID iid, void** object)>;

// What the making of a link gave: the link, or why not ("cannot be created: ...", "lacks
// IPAddress: ...").
struct Made {
  ITVelkSM* link = nullptr;
  bool through_dispatch = false;
  Status status;
  // The system knows no such class: neither beside the program nor registered (or registered
  // where it is no more).
  bool unknown_class = false;
};

// The making failed with COM's `status`.
Made NotMade(::HRESULT status) {
  Made made;
  made.status = Status::Error("cannot be created: " + ComStatusText(status));
  made.unknown_class = status == REGDB_E_CLASSNOTREG || status == CO_E_DLLNOTFOUND ||
                       status == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return made;
}

// True when the type information of `object` names ITVelkSM: an object that answers yes to
// ITVelkSM but is of another class would otherwise be called through a vtable it lacks. Only
// IDispatch's part of the vtable, which every dual interface has, is called to find out.
bool NamesOurInterface(IDispatch* object) {
  ComPtr<ITypeInfo> info;
  TYPEATTR* attributes = nullptr;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || info == nullptr ||
      FAILED(info->GetTypeAttr(&attributes))) {
    return false;
  }
  const bool ours = attributes->guid == ::IID_ITVelkSM;
  info->ReleaseTypeAttr(attributes);
  return ours;
}

// The component's ITVelkSM when its type information names it; otherwise its IDispatch, driven
// by names.
Made MakeLink(const MakeObject& make) {
  Made made;
  ::ITVelkSM* typed = nullptr;
  ::HRESULT status = make(::IID_ITVelkSM, reinterpret_cast<void**>(&typed));
  if (SUCCEEDED(status) && typed != nullptr && NamesOurInterface(typed)) {
    made.link = NewVtableLink(typed);
    return made;
  }
  if (SUCCEEDED(status)) {
    if (typed != nullptr) typed->Release();
  } else if (status != E_NOINTERFACE) {
    return NotMade(status);
  }
  IDispatch* dispatch = nullptr;
  status = make(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(status)) return NotMade(status);
  made.through_dispatch = true;
  made.status = NewDispatchLink(dispatch, &made.link);
  return made;
}

MakeObject CoCreate(const ::CLSID& clsid) {
  return [clsid](REFIID iid, void** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
  };
}

Status Finish(const Made& made, const std::string& component, ITVelkSM** link, std::string* which) {
  if (made.link == nullptr) {
    return Status::Error("the scale-link component " + component + " " + made.status.Message());
  }
  *link = made.link;
  *which = "COM component " + component + (made.through_dispatch ? ", through IDispatch" : "");
  return Status();
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

// Creates VelkSM.dll of `folder` under the program's manifest, which names its class: the
// system finds the DLL beside the program, not in the registry.
Made MakeBesideProgram(const std::wstring& folder) {
  Made made;
  std::wstring program(MAX_PATH, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  ACTCTXW context{};
  context.cbSize = sizeof(context);
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID |
                    ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
  context.lpSource = program.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(kLinkManifestResource);
  context.hModule = GetModuleHandleW(nullptr);
  context.lpAssemblyDirectory = folder.c_str();
  HANDLE handle = CreateActCtxW(&context);
  if (handle == INVALID_HANDLE_VALUE) return NotMade(HRESULT_FROM_WIN32(GetLastError()));
  ULONG_PTR cookie = 0;
  if (ActivateActCtx(handle, &cookie)) {
    made = MakeLink(CoCreate(::CLSID_TVelkSM));
    DeactivateActCtx(0, cookie);
  } else {
    made = NotMade(HRESULT_FROM_WIN32(GetLastError()));
  }
  ReleaseActCtx(handle);
  return made;
}

// Without a component that stands in, ok with *link null.
Status CreateDefault(ITVelkSM** link, std::string* which) {
  const std::wstring folder = ProgramFolder();
  const std::wstring beside = folder + L"\\" + kOurDll;
  if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
    const Status status =
        Finish(MakeBesideProgram(folder), "VelkSM.dll beside the program", link, which);
    if (status.ok()) *which = "VelkSM.dll beside the program, through COM, registration-free";
    return status;
  }
  const Made made = MakeLink(CoCreate(::CLSID_TVelkSM));
  if (made.unknown_class) return Status();
  const Status status = Finish(made, "VelkSM.TVelkSM", link, which);
  if (status.ok()) *which = "VelkSM.dll through COM, registered";
  return status;
}

// The class of the first coclass in the type library of the DLL at `path`; ours when it has
// none.
::CLSID ClassOfDll(const std::wstring& path) {
  ComPtr<ITypeLib> types;
  if (SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &types))) {
    for (UINT i = 0; i < types->GetTypeInfoCount(); ++i) {
      TYPEKIND kind = TKIND_MAX;
      ComPtr<ITypeInfo> info;
      TYPEATTR* attributes = nullptr;
      if (FAILED(types->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS ||
          FAILED(types->GetTypeInfo(i, &info)) || FAILED(info->GetTypeAttr(&attributes))) {
        continue;
      }
      const ::CLSID clsid = attributes->guid;
      info->ReleaseTypeAttr(attributes);
      return clsid;
    }
  }
  return ::CLSID_TVelkSM;
}

using GetClassObjectFunction = ::HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Runs `call` of a foreign component: an exception that leaves it (which COM forbids) is a
// failure, not the end of the program.
template <typename Call>
::HRESULT Guarded(const Call& call) {
  try {
    return call();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

Status CreateFromDll(const std::string& name, ITVelkSM** link, std::string* which) {
  const std::string component = "the scale-link component " + name;
  // Stays loaded until the program ends: the link's code runs until its last Release.
  SharedLibrary library;
  std::filesystem::path file;
  if (Status opened = OpenCodeFile(name, &library, &file); !opened.ok()) {
    return opened.Within(component + " cannot be loaded");
  }
  void* symbol = nullptr;
  if (Status found = library.Find("DllGetClassObject", &symbol); !found.ok()) {
    return found.Within(component + " has no DllGetClassObject");
  }
  auto get_class_object = reinterpret_cast<GetClassObjectFunction>(symbol);
  ComPtr<IClassFactory> factory;
  const ::CLSID clsid = ClassOfDll(file.wstring());
  const ::HRESULT status = Guarded([&] {
    return get_class_object(clsid, IID_IClassFactory,
                            reinterpret_cast<void**>(factory.GetAddressOf()));
  });
  if (FAILED(status) || factory == nullptr) {
    return Status::Error(component + " gives no class object: " +
                         ComStatusText(FAILED(status) ? status : E_POINTER));
  }
  const Made made = MakeLink([&factory](REFIID iid, void** object) {
    return Guarded([&] { return factory->CreateInstance(nullptr, iid, object); });
  });
  return Finish(made, name, link, which);
}

bool NamesADll(const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos) return true;
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".dll";
}

}  // namespace

Status CreateComponent(const std::string& name, ITVelkSM** link, std::string* which) {
  *link = nullptr;
  if (name.empty()) return CreateDefault(link, which);
  if (NamesADll(name)) return CreateFromDll(name, link, which);
  const std::wstring wide = WideFromUtf8(name);
  ::CLSID clsid{};
  const ::HRESULT found = name.front() == '{' ? CLSIDFromString(wide.c_str(), &clsid)
                                              : CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(found)) {
    return Status::Error("the scale-link component " + name +
                         " cannot be created: " + ComStatusText(found));
  }
  return Finish(MakeLink(CoCreate(clsid)), name, link, which);
}

}  // namespace velk
