#include "platform/host_lookup.h"

#include "platform/socket_internal.h"

namespace velk {

bool ResolveIPv4(const std::string& host, std::string* dotted, std::string* error) {
  IPv4Bytes bytes;
  std::string reason;
  // Windows would take an empty name for this machine; no scale has that name.
  if (host.empty()) {
    *error = "cannot resolve \"\": the host name is empty";
    return false;
  }
  if (!LookUpIPv4(host, &bytes, &reason)) {
    *error = "cannot resolve \"" + host + "\": " + reason;
    return false;
  }
  *dotted = DottedText(bytes);
  return true;
}

}  // namespace velk
