#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string NameOf(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

TEST(TemporaryNameTest, StaysWithinTheNameLimitAndIsKnownAgain) {
  const std::string cyrillic = "Ж";  // two bytes, so that a cut could fall inside one
  const std::vector<std::string> names = {
      "plureport.txt",
      std::string(239, 'r'),  // the longest name kept whole
      std::string(240, 'r'),
      std::string(250, 'r'),
      std::string(255, 'r'),
      [&] {
        std::string name = "x";
        while (name.size() < 254) name += cyrillic;
        return name;
      }(),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const fs::path target = Utf8Path("folder/" + name);
    const fs::path temporary = TemporaryPath(target, 4294967295u);
    const std::string entry = NameOf(temporary);
    EXPECT_LE(entry.size(), kMaxNameBytes);
    EXPECT_EQ(temporary.parent_path(), fs::path("folder"));
    if (name.size() <= 239) {
      EXPECT_EQ(entry, "." + name + ".tmp.4294967295");
    }
    // Whole characters only: the entry is valid UTF-8 (no continuation byte after the cut).
    const size_t tilde = entry.rfind('~');
    if (tilde != std::string::npos) {
      EXPECT_NE(static_cast<uint8_t>(entry[tilde - 1]) & 0xC0, 0xC0);
    }
    EXPECT_EQ(TemporaryOwner(target, TemporaryPath(target, 4321).filename()), 4321u);
  }
  // Two long names alike in their start have temporaries of their own.
  const fs::path one = Utf8Path(std::string(250, 'r') + "1");
  const fs::path two = Utf8Path(std::string(250, 'r') + "2");
  EXPECT_NE(TemporaryPath(one, 7), TemporaryPath(two, 7));
  EXPECT_FALSE(TemporaryOwner(one, TemporaryPath(two, 7).filename()).has_value());
  EXPECT_FALSE(TemporaryOwner(one, one.filename()).has_value());
}

}  // namespace
}  // namespace velk
