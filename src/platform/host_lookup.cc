#include "platform/host_lookup.h"

#include "platform/socket_internal.h"

namespace velk {

Status ResolveIPv4(const std::string& host, std::string* dotted) {
  // Windows would take an empty name for this machine; no scale has that name.
  if (host.empty()) return Status::Error("cannot resolve \"\": the host name is empty");
  IPv4Bytes bytes;
  if (Status found = LookUpIPv4(host, &bytes); !found.ok()) {
    return found.Within("cannot resolve \"" + host + "\"");
  }
  *dotted = DottedText(bytes);
  return Status();
}

}  // namespace velk
