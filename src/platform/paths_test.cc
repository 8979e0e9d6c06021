/*
 * Checks from a table that joined names stay below the working directory, whichever separator they
 * use.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

// `path` with the system's separators.
std::string Native(std::string path) {
  for (char& c : path) {
    // Changes nothing where the preferred separator is already '/'; on Windows it gives the
    // expected paths backslashes.
    if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return path;
}

TEST(JoinWorkPathTest, NamesStayUnderTheWorkingDirectory) {
  struct Case {
    const char* work_dir;
    const char* name;
    const char* path;
  };
  // Leading separators are dropped before joining; otherwise /etc/passwd would count as absolute
  // and replace /w altogether.
  const Case cases[] = {
      {"/w", "plufile.txt", "/w/plufile.txt"},
      {"/w/", "plufile.txt", "/w/plufile.txt"},
      {"/w", "data\\plufile.txt", "/w/data/plufile.txt"},
      {"/w", "data/plufile.txt", "/w/data/plufile.txt"},
      {"/w", "\\\\server\\x.txt", "/w/server/x.txt"},
      {"/w", "/etc/passwd", "/w/etc/passwd"},
      {"/w", "\xD2\xE5\xF1\xF2.txt", "/w/Тест.txt"},  // Windows-1251 "Тест"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathText(JoinWorkPath(c.work_dir, c.name)), Native(c.path)) << c.name;
  }
}

}  // namespace
}  // namespace velk
