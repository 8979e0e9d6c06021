// Creation of a scale-link instance by class and interface identifier: the stand-in for
// in-process component creation.
#ifndef VELKCONS_SCALELINK_FACTORY_H_
#define VELKCONS_SCALELINK_FACTORY_H_

#include "scalelink/velksm_tlb.h"

namespace velk {

// CLSID_TVelkSM with IID_ITVelkSM gives a new network link (traced when VELKSM_TRACE names a
// file); any other identifier fails and sets *out to null.
HRESULT CreateInstance(const GUID& clsid, const GUID& iid, ITVelkSM** out);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_FACTORY_H_
