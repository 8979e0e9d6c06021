#include "fleet/fleet_overlap.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>

#include "fleet/fleet_runner.h"
#include "platform/file_identity.h"
#include "platform/host_lookup.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "sections/section_names.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

// Lookups that wait on a name server run side by side, so that a fleet of a thousand named
// scales does not wait for each in turn before anything runs.
constexpr size_t kLookupsAtOnce = 32;

std::string LineText(int line) { return "line " + std::to_string(line); }

// A file that a run writes, or a folder it writes files into, as the error names it.
struct Written {
  std::string what;
  fs::path path;
  bool folder = false;
};

// The files a run in `folder` writes: velkfleet's own, the report and its archive folder when
// PluReport runs, the two label files when PrintLabel reads a label from the scale. VelkCons
// reads the keys this way.
std::vector<Written> WrittenFiles(FileSystem& files, const fs::path& folder) {
  std::vector<Written> written = {{"standard output file", folder / kOutFile},
                                  {"standard error file", folder / kErrFile},
                                  {"run summary", folder / kSummaryFile}};
  const fs::path config = JoinWorkPath(folder, kConfigFileName);
  auto value = [&files](const fs::path& file, std::string_view section, std::string_view key,
                        std::string_view fallback) {
    return ReadProfileString(files, file, section, key, fallback);
  };
  auto config_value = [&](const ConfigKey& key) {
    return value(config, key.section, key.key, key.default_value);
  };
  auto switched_on = [&](const SectionNames& names) {
    return value(config, names.config_section, names.switch_key, "No") == "Yes";
  };
  if (switched_on(kPluReportNames)) {
    const fs::path report = JoinWorkPath(folder, config_value(kReportFileKey));
    written.push_back({"report file", report});
    // Two runs that put copies into one folder prune each other's.
    const std::string archive = config_value(kArchiveKey);
    if (archive != "No") {
      written.push_back(
          {"report archive folder",
           archive.empty() ? report.parent_path() / "archive" : JoinWorkPath(folder, archive),
           true});
    }
  }
  if (switched_on(kPrintLabelNames)) {
    const fs::path label = JoinWorkPath(folder, config_value(kLabelFileKey));
    std::string operation = config_value(kLabelOperationKey);
    if (operation.empty()) {
      operation = value(label, kLabelFormatScaleSection, kLabelOperationKey.key, "");
    }
    if (operation == "Read") {
      written.push_back({"label format file", label});
      written.push_back({"label data file", JoinWorkPath(folder, config_value(kLabelDataFileKey))});
    }
  }
  return written;
}

std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The address of each host, in the order of `hosts`; empty where it does not resolve.
std::vector<std::string> ResolveAll(const std::vector<std::string>& hosts,
                                    const HostResolver& resolve) {
  std::vector<std::string> addresses(hosts.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < hosts.size();) {
      if (!resolve(hosts[i], &addresses[i]).ok()) addresses[i].clear();
    }
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < std::min(hosts.size(), kLookupsAtOnce); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer lookups at once; this thread does the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return addresses;
}

// What reaches one scale: its address and port, or the name of a host that does not resolve with
// the port, and how the error shows it.
struct ScaleKey {
  std::string key;
  std::string shown;
};

// The keys of each line's scale; none where the run reaches no scale (no port VelkCons would take).
std::vector<std::vector<ScaleKey>> ScaleKeys(const std::vector<FleetScale>& scales,
                                             std::optional<uint16_t> default_port,
                                             const HostResolver& resolve) {
  std::vector<std::string> hosts;
  std::map<std::string, size_t> host_index;
  for (const FleetScale& scale : scales) {
    if (host_index.emplace(scale.host, hosts.size()).second) hosts.push_back(scale.host);
  }
  const std::vector<std::string> addresses = ResolveAll(hosts, resolve);
  std::vector<std::vector<ScaleKey>> keys(scales.size());
  for (size_t i = 0; i < scales.size(); ++i) {
    const std::optional<uint16_t> port = scales[i].port ? scales[i].port : default_port;
    if (!port) continue;
    const std::string suffix = ":" + std::to_string(*port);
    const std::string& address = addresses[host_index[scales[i].host]];
    if (!address.empty()) keys[i].push_back({address + suffix, address + suffix});
    // Host names do not tell case apart; a name that resolves now and not later is one scale too.
    keys[i].push_back({"host " + Lowercase(scales[i].host) + suffix, scales[i].host + suffix});
  }
  return keys;
}

}  // namespace

std::optional<uint16_t> DefaultPort(const char* velksm_port) {
  if (velksm_port == nullptr || *velksm_port == '\0') return kVelkConsDefaultPort;
  return ParsePort(velksm_port);
}

std::vector<FleetFileError> FindOverlaps(FileSystem& files, const std::vector<FleetScale>& scales,
                                         std::optional<uint16_t> default_port,
                                         const HostResolver& resolve) {
  std::vector<FleetFileError> errors;
  std::map<FileIdentity, size_t> folders;
  struct Writer {
    size_t scale;
    Written file;
  };
  std::map<FileTarget, Writer> writers;
  std::map<std::string, size_t> reached;
  const std::vector<std::vector<ScaleKey>> scale_keys = ScaleKeys(scales, default_port, resolve);
  for (size_t i = 0; i < scales.size(); ++i) {
    const FleetScale& scale = scales[i];
    const fs::path folder = Utf8Path(scale.folder);
    FileIdentity identity;
    if (files.Identify(folder, &identity).ok()) {
      if (auto [it, added] = folders.emplace(identity, i); !added) {
        const FleetScale& first = scales[it->second];
        errors.push_back({scale.line, "the folder " + scale.folder + " is the folder of " +
                                          LineText(first.line) + " (" + first.folder +
                                          ") under another name"});
        continue;
      }
    }
    bool shares = false;
    for (Written& file : WrittenFiles(files, folder)) {
      auto [it, added] = writers.emplace(TargetOf(files, file.path), Writer{i, file});
      if (added || it->second.scale == i) continue;
      const Writer& first = it->second;
      errors.push_back({scale.line, "the " + file.what + " " + PathText(file.path) + " is a " +
                                        (file.folder ? "folder" : "file") + " that " +
                                        LineText(scales[first.scale].line) + " writes " +
                                        (file.folder ? "into " : "") + "too (its " +
                                        first.file.what + " " + PathText(first.file.path) + ")"});
      shares = true;
      break;
    }
    if (shares) continue;
    for (const ScaleKey& key : scale_keys[i]) {
      if (auto [it, added] = reached.emplace(key.key, i); !added && it->second != i) {
        const FleetScale& first = scales[it->second];
        errors.push_back({scale.line, "the host " + scale.host + " reaches the scale at " +
                                          key.shown + ", as " + LineText(first.line) +
                                          " does (host " + first.host + ")"});
        break;
      }
    }
  }
  return errors;
}

}  // namespace velk::fleet
