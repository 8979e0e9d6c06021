// The COM object of the scale link that VelkSM.dll serves: a link of this program's interface
// (velksm_tlb.h), TVelkSM in the DLL, seen through the COM interfaces of the type library
// (velksm.idl). Its IDispatch answers the names of ITVelkSM and of ITVelkSMSettings alike, so
// that a script sets the port as it sets a PLU's name. A failure that the link explains leaves
// its reason as the thread's error information, which IDispatch callers see as the exception's
// description.
#ifndef VELKCONS_COMPONENT_COM_TVELKSM_WINDOWS_H_
#define VELKCONS_COMPONENT_COM_TVELKSM_WINDOWS_H_

#include "component/com_type_info_windows.h"
#include "component/velksm_idl.h"
#include "scalelink/velksm_settings.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

enum class ComInterfaces {
  kAll,           // ITVelkSM, ITVelkSMSettings and ITVelkSMPipeline besides IDispatch
  kDispatchOnly,  // IDispatch alone, as a driver of another make that knows only names
};

// Creates the object over `link`, whose reference it takes over, and gives its interface `iid`.
// Each live object counts in LiveComObjects.
::HRESULT CreateComLink(ITVelkSM* link, const LinkTypeInfo& types, ComInterfaces interfaces,
                        REFIID iid, void** object);

// The objects created and not yet released, for DllCanUnloadNow.
long LiveComObjects();

}  // namespace velk

#endif  // VELKCONS_COMPONENT_COM_TVELKSM_WINDOWS_H_
