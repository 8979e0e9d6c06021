/*
 * Drives both the reading of the link's environment variables and their usage text from one table.
 * ReadLinkSettings looks up each row's variable and stores its value through the row's member
 * pointer into LinkSettings. LinkSettingsUsage prints the same rows, with range and default for
 * numbers, and AppendWrapped folds the words into a column. A new row therefore shows up in both
 * without further code.
 */
#include "scalelink/link_settings.h"

#include <optional>

#include "scalelink/env_number.h"

namespace velk {
namespace {

// A number row names an integer member and its range and leaves the last field null; a text row
// does the reverse, with {0, 0} as an unused range. The order here is also the order of the usage
// text and of the errors.
constexpr LinkSetting kTable[] = {
    {"VELKSM_PORT", "N", "the scale's TCP port", &LinkSettings::port, kPortRange, nullptr},
    {"VELKSM_TIMEOUT_MS", "N",
     "how long to wait for the connection and for each answer, in milliseconds",
     &LinkSettings::timeout_ms, kTimeoutRange, nullptr},
    {"VELKSM_WINDOW", "N", "requests kept in flight (1: one at a time; unset: sized by the link)",
     &LinkSettings::window, kWindowRange, nullptr},
    {"VELKSM_TRACE",
     "FILE",
     "a file that receives one line per call on the scale link",
     nullptr,
     {0, 0},
     &LinkSettings::trace},
    {"VELKSM_COMPONENT",
     "NAME",
     "the scale-link component to use instead of the built-in link: the path of a plug-in; on "
     "Windows a CLSID, a ProgID or the path of a DLL",
     nullptr,
     {0, 0},
     &LinkSettings::component},
};

constexpr size_t kUsageColumn = 25;
constexpr size_t kUsageWidth = 79;

// Appends `words` to `out` from column kUsageColumn on, broken at blanks before kUsageWidth.
void AppendWrapped(std::string_view words, size_t column, std::string* out) {
  while (!words.empty()) {
    // `column` must not exceed kUsageWidth, or this unsigned subtraction wraps round. From column
    // 25 there is room for 54 characters.
    size_t room = kUsageWidth - column;
    size_t cut = words.size();
    if (cut > room) {
      // The search includes index `room` itself, as a blank there leaves exactly `room` characters
      // before it. A word too long for the line is not split: the cut moves to the next blank
      // after it, or to the end of the text.
      cut = words.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = words.find(' ');
      if (cut == std::string_view::npos) cut = words.size();
    }
    out->append(words.substr(0, cut));
    out->push_back('\n');
    words.remove_prefix(cut);
    while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
    // Indents only when more words follow, so the text ends in a plain newline.
    if (!words.empty()) out->append(kUsageColumn, ' ');
    column = kUsageColumn;
  }
}

}  // namespace

std::string LinkSetting::DefaultText() const {
  if (!is_number()) return std::string();
  // A default outside the range is no number the variable could give: the setting is unset.
  const int32_t value = LinkSettings{}.*number;
  return range.Contains(value) ? std::to_string(value) : "unset";
}

std::span<const LinkSetting> LinkSettingTable() { return kTable; }

bool ReadLinkSettings(const std::function<const char*(const char*)>& lookup, LinkSettings* settings,
                      std::vector<std::string>* errors) {
  bool all_good = true;
  for (const LinkSetting& setting : kTable) {
    // The copy supplies the closing null character and lives only until the end of this statement,
    // so `lookup` must not keep the pointer.
    const char* value = lookup(std::string(setting.name).c_str());
    // A variable set to nothing counts as unset, and the field keeps the value the caller put
    // there.
    if (value == nullptr || *value == '\0') continue;
    if (!setting.is_number()) {
      settings->*setting.text = value;
      continue;
    }
    const std::optional<int64_t> parsed =
        ParseEnvNumber(value, setting.range.min, setting.range.max);
    if (!parsed) {
      errors->push_back(std::string(setting.name) + "=" + value + " is not a whole number from " +
                        std::to_string(setting.range.min) + " to " +
                        std::to_string(setting.range.max));
      all_good = false;
      // Carries on after a bad value, so one run reports every wrong variable; the field in
      // question stays unchanged.
      continue;
    }
    // The cast keeps the value as long as the row's range lies within int32_t.
    settings->*setting.number = static_cast<int32_t>(*parsed);
  }
  return all_good;
}

std::string LinkSettingsUsage() {
  std::string usage;
  for (const LinkSetting& setting : kTable) {
    std::string start = "  " + std::string(setting.name) + "=" + std::string(setting.placeholder);
    // "  VELKSM_PORT=N" is 15 characters and gets 10 blanks to reach column 25; a start too long
    // for the column still gets 2.
    start.append(start.size() + 2 <= kUsageColumn ? kUsageColumn - start.size() : 2, ' ');
    usage += start;
    std::string words(setting.help);
    if (setting.is_number()) {
      words += ", " + std::to_string(setting.range.min) + " to " +
               std::to_string(setting.range.max) + " (" + setting.DefaultText() + ")";
    }
    // The first line begins where `start` ended, which may be past kUsageColumn, so its length is
    // passed on.
    AppendWrapped(words, start.size(), &usage);
  }
  return usage;
}

}  // namespace velk
