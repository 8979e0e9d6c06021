#include "loader/run/run_files.h"

#include <gtest/gtest.h>

#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

// The summary's path names a file of the run under any of its names: the identities of the file
// system given decide, the in-memory one's too.
TEST(RunFilesTest, AFileOfTheRunIsKnownUnderEachOfItsNames) {
  FakeFileSystem files;
  files.AddFile("/work/VelkCons.ini", "[PLU_Data]\r\nDoIt=Yes\r\n");
  files.AddFile("/work/plufile.txt", "");
  files.AddFolder("/work/sub");
  files.AddLink("/work/summary.json", "plufile.txt");
  const std::vector<RunFile> run_files = RunFiles(files, "/work", "");
  struct Case {
    const char* path;
    const char* what;  // empty: no file of the run
  };
  const Case cases[] = {
      {"plufile.txt", "the PLU file"},
      {"sub/../plufile.txt", "the PLU file"},
      {"/work/summary.json", "the PLU file"},
      {"../work/VelkCons.ini", "the configuration file"},
      {"sub/plufile.txt", ""},
      {"summary2.json", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<RunFile> named = FileNamedBy(files, run_files, "/work", c.path);
    EXPECT_EQ(named ? named->what : "", c.what);
  }
}

}  // namespace
}  // namespace velk
