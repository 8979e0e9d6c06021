/*
 * Resolves a host name through getaddrinfo and hands back the first IPv4 address as dotted text.
 */
#include "platform/host_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/socket_internal.h"

namespace velk {

bool ResolveIPv4(const std::string& host, std::string* dotted, std::string* error) {
  addrinfo hints{};
  // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int failure = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (failure != 0 || found == nullptr) {
    *error = "cannot resolve \"" + host +
             "\": " + (failure != 0 ? gai_strerror(failure) : "no IPv4 address");
    return false;
  }
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  IPv4Bytes bytes;
  // The address lies inside the list, so it is copied out before the list is freed.
  std::memcpy(bytes.data(), &address->sin_addr, bytes.size());
  freeaddrinfo(found);
  *dotted = DottedText(bytes);
  return true;
}

}  // namespace velk
