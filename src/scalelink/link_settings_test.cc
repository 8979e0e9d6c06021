/*
 * Runs the settings reader against made-up environments and checks the usage text it prints. Each
 * environment is served through a lookup that behaves like getenv, and the resulting settings,
 * return value and error lines are compared with the expected ones. The usage text is split into
 * lines, so a new setting is checked for width and layout without a change here.
 */
#include "scalelink/link_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velk {
namespace {

struct ReadCase {
  std::map<std::string, std::string> env;
  bool ok;
  LinkSettings want;
  std::vector<std::string> errors;
};

// The window of 0 that the cases pass stands for unset: it is the default and lies outside the
// range of 1 to 1024.
LinkSettings With(int32_t port, int32_t timeout_ms, int32_t window, std::string trace = "",
                  std::string component = "") {
  return {port, timeout_ms, window, std::move(trace), std::move(component)};
}

TEST(LinkSettingsTest, ReadTakesEachVariableOrItsDefaultAndNamesEveryBadOne) {
  // A refused variable does not stop the others. In the case with port 0 and window "64 ", both
  // get an error line and keep their defaults, while the timeout of 1000 is still taken.
  const ReadCase cases[] = {
      {{}, true, With(5327, 5000, 0), {}},
      {{{"VELKSM_PORT", ""}, {"VELKSM_TRACE", ""}}, true, With(5327, 5000, 0), {}},
      {{{"VELKSM_PORT", "65535"}, {"VELKSM_TIMEOUT_MS", "3600000"}, {"VELKSM_WINDOW", "1"}},
       true,
       With(65535, 3600000, 1),
       {}},
      {{{"VELKSM_TRACE", "t.txt"}, {"VELKSM_COMPONENT", "/opt/x/libdriver.so"}},
       true,
       With(5327, 5000, 0, "t.txt", "/opt/x/libdriver.so"),
       {}},
      {{{"VELKSM_PORT", "0"}, {"VELKSM_WINDOW", "64 "}, {"VELKSM_TIMEOUT_MS", "1000"}},
       false,
       With(5327, 1000, 0),
       {"VELKSM_PORT=0 is not a whole number from 1 to 65535",
        "VELKSM_WINDOW=64  is not a whole number from 1 to 1024"}},
      {{{"VELKSM_TIMEOUT_MS", "0x10"}},
       false,
       With(5327, 5000, 0),
       {"VELKSM_TIMEOUT_MS=0x10 is not a whole number from 1 to 3600000"}},
  };
  for (const ReadCase& c : cases) {
    // Answers null for a missing name, as getenv does, so that unset and empty are tested apart.
    // The pointer leads into the case's own map, which outlives the read.
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    LinkSettings settings;
    std::vector<std::string> errors;
    EXPECT_EQ(ReadLinkSettings(lookup, &settings, &errors), c.ok);
    EXPECT_EQ(settings.port, c.want.port);
    EXPECT_EQ(settings.timeout_ms, c.want.timeout_ms);
    EXPECT_EQ(settings.window, c.want.window);
    EXPECT_EQ(settings.trace, c.want.trace);
    EXPECT_EQ(settings.component, c.want.component);
    // The order of the lines counts too: the port's error comes before the window's.
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(LinkSettingsTest, UsageHasOneEntryASettingWithRangeAndDefaultWithinTheWidth) {
  const std::string usage = LinkSettingsUsage();
  EXPECT_EQ(usage.substr(0, usage.find('\n') + 1),
            "  VELKSM_PORT=N          the scale's TCP port, 1 to 65535 (5327)\n");
  EXPECT_NE(usage.find("  VELKSM_WINDOW=N        requests kept in flight"), std::string::npos);
  EXPECT_NE(usage.find("1 to 1024 (unset)\n"), std::string::npos);
  EXPECT_NE(usage.find("  VELKSM_COMPONENT=NAME  the scale-link component"), std::string::npos);
  size_t entries = 0;
  // Steps from newline to newline, so the text has to end in one for begin to reach its size.
  for (size_t begin = 0; begin < usage.size();) {
    const size_t end = usage.find('\n', begin);
    const std::string line = usage.substr(begin, end - begin);
    EXPECT_LE(line.size(), 79u) << line;
    // A line either opens a setting or continues its help. Help starts at column 25: two spaces,
    // 13 characters of "VELKSM_PORT=N" and 10 spaces of padding.
    if (line.rfind("  VELKSM_", 0) == 0)
      ++entries;
    else
      EXPECT_EQ(line.rfind(std::string(25, ' '), 0), 0u) << "a continuation: " << line;
    begin = end + 1;
  }
  EXPECT_EQ(entries, LinkSettingTable().size());
}

}  // namespace
}  // namespace velk
