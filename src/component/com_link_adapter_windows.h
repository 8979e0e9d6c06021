// The loader's interface (velksm_tlb.h) over a COM component of the scale link: through the
// component's vtable interface ITVelkSM (velksm.idl), or, for a component that offers only
// IDispatch, through IDispatch by the names of the interface, each looked up once. The loader's
// set_X and get_X calls map onto the IDL's property accessors put_X and get_X.
//
// Through IDispatch a call that succeeds comes back as 0 whatever its status was, and a failed
// one as DISP_E_EXCEPTION with its status in EXCEPINFO.scode: the adapter gives that status
// back. What is lost on the way: a positive status (get_PLUTotalValue answers 1 for every value
// it could read, so the totals download ends on ReadNextPLUTotal's "no more" answer instead of
// on the last PLU's values), the result argument of a failed call (the adapter derives it from
// the status: the link results of result_codes.h for our statuses, -100 for any other), the
// component's diagnostic lines and its pipeline (PLUs are written one at a time).
#ifndef VELKCONS_COMPONENT_COM_LINK_ADAPTER_WINDOWS_H_
#define VELKCONS_COMPONENT_COM_LINK_ADAPTER_WINDOWS_H_

#include <oaidl.h>

#include <string>

#include "component/velksm_idl.h"
#include "platform/status.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// A link over `link`, whose reference the link takes over.
ITVelkSM* NewVtableLink(::ITVelkSM* link);

// A link over `dispatch` into *link, which takes over its reference. Fails, *link null and the
// reference released, when the component lacks a name the sections call: "lacks IPAddress: "
// and the words of its lookup's status. The component's Port, TimeoutMs and Window take the
// settings, when it has them.
Status NewDispatchLink(IDispatch* dispatch, ITVelkSM** link);

}  // namespace velk

#endif  // VELKCONS_COMPONENT_COM_LINK_ADAPTER_WINDOWS_H_
