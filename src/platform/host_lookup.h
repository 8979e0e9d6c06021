// The IPv4 host-name lookup.
#ifndef VELKCONS_PLATFORM_HOST_LOOKUP_H_
#define VELKCONS_PLATFORM_HOST_LOOKUP_H_

#include <string>

#include "platform/status.h"

namespace velk {

// The first IPv4 address of `host` as dotted text ("192.168.0.5"). A failure says which name
// ("cannot resolve \"scale\": Name or service not known").
Status ResolveIPv4(const std::string& host, std::string* dotted);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_HOST_LOOKUP_H_
