// The scale link's settings, in one table: each an environment variable with its range,
// default and help text. The program reads them once when it starts and hands them to the link
// it creates (velksm_settings.h); its usage text, the manual page and the README are checked
// against this table.
#ifndef VELKCONS_SCALELINK_LINK_SETTINGS_H_
#define VELKCONS_SCALELINK_LINK_SETTINGS_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scalelink/link_defaults.h"

namespace velk {

struct SettingRange {
  int32_t min;
  int32_t max;

  bool Contains(int64_t value) const { return value >= min && value <= max; }
};

// The defaults are in link_defaults.h.
constexpr SettingRange kPortRange = {1, 65535};
constexpr SettingRange kTimeoutRange = {1, 3600 * 1000};
// The requests of a window must fit the sockets' buffers, so that neither end waits on the
// other to read.
constexpr SettingRange kWindowRange = {1, 1024};

struct LinkSettings {
  int32_t port = kDefaultPort;
  int32_t timeout_ms = kDefaultTimeoutMs;
  int32_t window = kDefaultWindow;
  // A file that receives the trace of every call on the link; empty for none.
  std::string trace;
  // The scale-link component to create; empty for the system's own choice.
  std::string component;
};

// One row of the table. A number has a range and a default; a text is unset by default.
struct LinkSetting {
  std::string_view name;
  std::string_view placeholder;  // what the usage text calls its value: "N", "FILE"
  std::string_view help;         // the usage text's line, without range and default
  int32_t LinkSettings::*number;
  SettingRange range;
  std::string LinkSettings::*text;

  bool is_number() const { return number != nullptr; }
  // "5327"; "unset" for a number whose default lies outside its range; empty for a text.
  std::string DefaultText() const;
};

std::span<const LinkSetting> LinkSettingTable();

// Reads every setting of the table through `lookup` (a getenv). An unset or empty variable
// keeps its default. A number that is not a whole number inside its range is refused with one
// line in `errors` naming the variable, its value and the range; false then.
bool ReadLinkSettings(const std::function<const char*(const char*)>& lookup, LinkSettings* settings,
                      std::vector<std::string>* errors);

// The usage text's lines for the settings, one a setting:
// "  VELKSM_PORT=N          the scale's TCP port, 1 to 65535 (5327)".
std::string LinkSettingsUsage();

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LINK_SETTINGS_H_
