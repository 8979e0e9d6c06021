// The IPv4 host-name lookup.
#ifndef VELKCONS_PLATFORM_HOST_LOOKUP_H_
#define VELKCONS_PLATFORM_HOST_LOOKUP_H_

#include <string>

namespace velk {

// The first IPv4 address of `host` as dotted text ("192.168.0.5"), or false with `error` set.
bool ResolveIPv4(const std::string& host, std::string* dotted, std::string* error);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_HOST_LOOKUP_H_
