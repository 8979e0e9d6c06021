// SHA-256 (FIPS 180-4), for the status page's content security policy, which lets in its own
// style by the style's hash and nothing else.
#ifndef VELKCONS_FLEET_SHA256_H_
#define VELKCONS_FLEET_SHA256_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::fleet {

std::array<uint8_t, 32> Sha256(std::string_view bytes);

// The hash in Base64 with padding, as a policy's 'sha256-...' source names it.
std::string Sha256Base64(std::string_view bytes);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_SHA256_H_
