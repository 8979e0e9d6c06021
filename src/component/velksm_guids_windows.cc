// The identifiers of the type library (velksm.idl), defined once for the program or DLL that
// links them.
#include <initguid.h>

#include "component/velksm_idl.h"
