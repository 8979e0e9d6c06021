// The order of a durable write's steps, which every system's write stream shares: the in-memory
// file system records each call that reaches it.
#include "platform/buffered_write_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

// A power cut between any two steps leaves the old file or the whole new one: the bytes are on
// disk before the name points at them, and the folder's entry follows the rename.
TEST(BufferedWriteStreamTest, BytesAreSyncedBeforeTheRenameAndTheFolderAfterIt) {
  struct Case {
    const char* name;
    bool replace;
    std::vector<std::string> log;
  };
  // The fake's name for the temporary, with the system's separator.
  const std::string temporary = (std::filesystem::path("/work") / ".report.txt.tmp.fake").string();
  const Case cases[] = {
      {"replacement",
       true,
       {"open-replace /work/report.txt", "write " + temporary, "write " + temporary,
        "sync " + temporary, "close " + temporary, "rename /work/report.txt", "sync-folder /work"}},
      {"write in place",
       false,
       {"open-write /work/report.txt", "write /work/report.txt", "write /work/report.txt",
        "sync /work/report.txt", "close /work/report.txt", "sync-folder /work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile("/work/report.txt", "yesterday\r\n");
    std::unique_ptr<WriteStream> stream;
    ASSERT_TRUE((c.replace ? files.OpenReplace("/work/report.txt", &stream)
                           : files.OpenWrite("/work/report.txt", &stream))
                    .ok());
    ASSERT_TRUE(stream->Append("1;Bread\r\n").ok());
    ASSERT_TRUE(stream->Append("2;Milk\r\n").ok());
    ASSERT_TRUE(stream->Commit().ok());
    EXPECT_EQ(files.log(), c.log);
    EXPECT_EQ(files.Contents("/work/report.txt"), "1;Bread\r\n2;Milk\r\n");
  }
}

}  // namespace
}  // namespace velk
