#include "platform/host_lookup.h"

#include "platform/socket_internal.h"

namespace velk {

bool ResolveIPv4(const std::string& host, std::string* dotted, std::string* error) {
  IPv4Bytes bytes;
  std::string reason;
  if (!LookUpIPv4(host, &bytes, &reason)) {
    *error = "cannot resolve \"" + host + "\": " + reason;
    return false;
  }
  *dotted = DottedText(bytes);
  return true;
}

}  // namespace velk
