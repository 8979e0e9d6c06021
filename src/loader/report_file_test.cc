#include "loader/report_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/test_support.h"

namespace velk {
namespace {

TEST(ReportFileTest, CommitLeavesExactlyTheBytesWrittenInAnEmptiedFile) {
  TempDir dir;
  dir.Write("report.txt", std::string(200000, 'o'));
  std::string expected;
  ReportFile file;
  ASSERT_TRUE(file.Open(dir.File("report.txt")));
  // Enough lines to pass through the buffer several times, some of them unevenly.
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i) + ";" + std::string(static_cast<size_t>(i % 97), 'x') +
                       ";\xCC\xEE\xEB\xEE\xEA\xEE;\r\n";
    ASSERT_TRUE(file.Write(line));
    expected += line;
  }
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(file.error(), "");
  EXPECT_EQ(dir.Read("report.txt"), expected);
}

// A device that takes the bytes but cannot put them on disk is no safe place for a report.
TEST(ReportFileTest, FileThatCannotBeSyncedFailsTheCommit) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/null", dir.File("report.txt").c_str()), 0);
  ReportFile file;
  ASSERT_TRUE(file.Open(dir.File("report.txt")));
  EXPECT_TRUE(file.Write("1;\r\n"));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.error(), "sync: Invalid argument");
}

}  // namespace
}  // namespace velk
