// Winsock must be started once in a process before any socket call.
#ifndef VELKCONS_PLATFORM_WINSOCK_START_H_
#define VELKCONS_PLATFORM_WINSOCK_START_H_

#include "platform/status.h"

namespace velk {

// Starts Winsock 2.2 on the first call; it is never shut down (the process's end does that).
// An error ("WSAStartup: ...") when it cannot start.
Status StartWinsock();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_WINSOCK_START_H_
