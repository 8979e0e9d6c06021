#include "fleet/fleet_overlap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/platform/fake_file_system.h"

namespace velk::fleet {
namespace {

// Two scales whose folders or written files are one entry of the in-memory file system under two
// names: the identities it gives tell them, as the disk's would.
TEST(FleetOverlapTest, TwoNamesOfOneFolderOrFileAreOne) {
  struct Case {
    const char* name;
    std::string folder_b;
    std::string config_b;  // VelkCons.ini of the second scale
    std::string error;     // empty: the two are apart
  };
  const std::string report = "[Reports]\r\nDoIt=Yes\r\n";
  const Case cases[] = {
      {"apart", "/srv/b", report, ""},
      {"a folder that is a link to the other", "/srv/link", "",
       "the folder /srv/link is the folder of line 1 (/srv/a) under another name"},
      {"a report reached through ..", "/srv/b", report + "ReportFile=../a/plureport.txt\r\n",
       "the report file /srv/b/../a/plureport.txt is a file that line 1 writes too (its report "
       "file /srv/a/plureport.txt)"},
      {"a report reached through a link", "/srv/b", report + "ReportFile=mine.txt\r\n",
       "the report file /srv/b/mine.txt is a file that line 1 writes too (its report file "
       "/srv/a/plureport.txt)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile("/srv/a/VelkCons.ini", report);
    files.AddFile("/srv/a/plureport.txt", "");
    files.AddLink("/srv/link", "a");
    files.AddFolder("/srv/b");
    files.AddLink("/srv/b/mine.txt", "/srv/a/plureport.txt");
    if (!c.config_b.empty()) files.AddFile(c.folder_b + "/VelkCons.ini", c.config_b);
    const std::vector<FleetScale> scales = {{"a", "host-a", 1, "/srv/a", 1},
                                            {"b", "host-b", 2, c.folder_b, 2}};
    const std::vector<FleetFileError> errors =
        FindOverlaps(files, scales, kVelkConsDefaultPort,
                     [](const std::string&, std::string*) { return Status::Error("no lookup"); });
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty()) << errors.front().why;
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[0].why, c.error);
  }
}

}  // namespace
}  // namespace velk::fleet
