#include "platform/paths.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(JoinWorkPathTest, NamesStayUnderTheWorkingDirectory) {
  struct Case {
    const char* work_dir;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"/w", "plufile.txt", "/w/plufile.txt"},
      {"/w/", "plufile.txt", "/w/plufile.txt"},
      {"/w", "data\\plufile.txt", "/w/data/plufile.txt"},
      {"/w", "\\\\server\\x.txt", "/w/server/x.txt"},
      {"/w", "/etc/passwd", "/w/etc/passwd"},
      {"/w", "\xD2\xE5\xF1\xF2.txt", "/w/Тест.txt"},  // Windows-1251 "Тест"
  };
  for (const Case& c : cases) EXPECT_EQ(JoinWorkPath(c.work_dir, c.name), c.path) << c.name;
}

}  // namespace
}  // namespace velk
