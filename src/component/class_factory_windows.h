// The class object of a COM server DLL: creates the server's objects and counts the locks that
// keep the DLL loaded without one.
#ifndef VELKCONS_COMPONENT_CLASS_FACTORY_WINDOWS_H_
#define VELKCONS_COMPONENT_CLASS_FACTORY_WINDOWS_H_

#include <objbase.h>

namespace velk {

// Creates an object and gives its interface `iid`.
using CreateObjectFunction = ::HRESULT (*)(REFIID iid, void** object);

// A new class object that makes its objects with `create`, given as `iid`.
::HRESULT GetClassFactory(CreateObjectFunction create, REFIID iid, void** object);

// DllCanUnloadNow's answer: S_OK once no object of the server lives, no class object is held
// and no lock is taken.
::HRESULT CanUnloadServer();

}  // namespace velk

#endif  // VELKCONS_COMPONENT_CLASS_FACTORY_WINDOWS_H_
