/*
 * Checks the progress line of an upload by what a terminal would show, not by the raw bytes.
 * Screen replays the carriage returns, so a test can tell whether old text was overwritten or
 * wiped. The first test drives UploadProgress directly, the second through a whole PLU upload with
 * a bad line in the middle.
 */
#include "loader/frame/upload_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "loader/plu_data/plu_data_section.h"
#include "testing/loader/upload_fixture.h"

namespace velk {
namespace {

// What a terminal shows for `bytes`: CR returns to the start of the line and overwrites it.
// The last element is the line the cursor is on; trailing blanks are cut.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  // For an empty or all-blank line find_last_not_of gives npos, and adding 1 wraps it to 0, so the
  // whole line is erased.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

TEST(UploadProgressTest, RewritesOneLineAndWipesIt) {
  std::ostringstream terminal;
  UploadProgress progress(terminal, true, "plufile.txt", 200);
  // 20 of 200 bytes make 10%; the 21 below make 10.5%, which is cut to 10% as well.
  progress.Update(1, 20);
  EXPECT_EQ(Screen(terminal.str()), std::vector<std::string>{"plufile.txt: 1 lines, 10%"});
  progress.Update(2, 21);  // same percentage: not redrawn
  progress.Update(3, 200);
  EXPECT_EQ(Screen(terminal.str()), std::vector<std::string>{"plufile.txt: 3 lines, 100%"});
  progress.Clear();
  EXPECT_EQ(Screen(terminal.str()), std::vector<std::string>{""});

  std::ostringstream quiet;
  UploadProgress off(quiet, false, "plufile.txt", 200);
  off.Update(1, 200);
  off.Clear();
  EXPECT_EQ(quiet.str(), "");
}

TEST(UploadProgressTest, AnUploadShowsItOnlyOnATerminalAndNeverUnderAMessage) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    UploadFixture f;
    f.context.show_progress = terminal;
    f.Config({"DoIt=Yes"});
    f.dir.Write("plufile.txt", "1;A;1;0;-1;\r\nx;B;1;0;-1;\r\n3;C;1;0;-1;\r\n");
    PluDataSection(f.context);
    const std::string message =
        "plufile.txt line 2: field 1 (PLU number) is not a 32-bit "
        "integer: \"x\"; line skipped";
    if (terminal) {
      EXPECT_EQ(Screen(f.harness.err.str()), (std::vector<std::string>{message, ""}));
      // The screen ends up without any progress text, so only the raw bytes can prove that it was
      // shown at all.
      EXPECT_NE(f.harness.err.str().find("plufile.txt: 1 lines"), std::string::npos);
    } else {
      EXPECT_EQ(f.harness.err.str(), message + "\n");
    }
  }
}

}  // namespace
}  // namespace velk
