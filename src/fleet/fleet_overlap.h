// What two scales of one fleet must never share, whatever the names the fleet file gives them:
// a folder, a file that both runs write, or the scale itself. Two runs in one folder, or writing
// one report, replace each other's report after each has told its scale to clear its totals; two
// runs on one scale cut each other's download short with their command 38. Names do not tell:
// a symbolic link, a linked folder on the way, ".." or an absolute beside a relative path reach
// one folder under two names, and two host names one address. So folders and files are compared
// by the file system's identity, and hosts by the address they resolve to.
#ifndef VELKCONS_FLEET_FLEET_OVERLAP_H_
#define VELKCONS_FLEET_FLEET_OVERLAP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "platform/file_system.h"
#include "platform/status.h"
#include "scalelink/link_defaults.h"

namespace velk::fleet {

// The port VelkCons takes when VELKSM_PORT is unset or empty: the link's own default.
inline constexpr uint16_t kVelkConsDefaultPort = static_cast<uint16_t>(kDefaultPort);

// The IPv4 address of `host` as dotted text, or a failure when it does not resolve: the
// platform's ResolveIPv4, as VelkCons resolves, or a test's stand-in.
using HostResolver = std::function<Status(const std::string& host, std::string* address)>;

// The port of the scales whose line leaves it empty: `velksm_port` (the value of VELKSM_PORT,
// null when unset) as VelkCons reads it, or the default. None when VelkCons refuses the value:
// those runs reach no scale.
std::optional<uint16_t> DefaultPort(const char* velksm_port);

// One error for each scale that shares a folder, a written file or its scale with a scale on an
// earlier line, naming that line. A host that does not resolve is compared by its name.
// REQUIRES: the folders of `scales` exist.
std::vector<FleetFileError> FindOverlaps(FileSystem& files, const std::vector<FleetScale>& scales,
                                         std::optional<uint16_t> default_port,
                                         const HostResolver& resolve);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_OVERLAP_H_
