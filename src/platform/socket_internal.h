// What the POSIX and the Winsock implementations of platform/socket.h share.
#ifndef VELKCONS_PLATFORM_SOCKET_INTERNAL_H_
#define VELKCONS_PLATFORM_SOCKET_INTERNAL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace velk {

using IPv4Bytes = std::array<uint8_t, 4>;

// Four decimal numbers from 0 to 255 joined by dots, without leading zeros ("192.168.0.5"):
// the same rule on every system, whatever its C library accepts.
bool ParseDottedIPv4(std::string_view text, IPv4Bytes* bytes);
// Each byte as a decimal number without leading zeros, first byte first: "192.168.0.5".
std::string DottedText(const IPv4Bytes& bytes);
// "a.b.c.d:port", for logs.
std::string DottedPeer(const IPv4Bytes& bytes, uint16_t port);
// Milliseconds until the deadline for a system wait, rounded up; 0 when it has passed.
int RemainingMs(Deadline deadline);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SOCKET_INTERNAL_H_
