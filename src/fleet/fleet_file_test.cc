/*
 * Feeds the fleet file parser with text held in memory and compares the scales and the error texts
 * that come out. The base folders need not exist, because the parser works on the text of paths
 * alone; only the last test goes to the file system, for a file that is not there.
 */
#include "fleet/fleet_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::fleet {
namespace {

TEST(FleetFileTest, ReadsScalesInEitherEncodingAndLineEnd) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string first_name;
  };
  // The three texts describe the same two scales, so one set of checks serves them all. Each has
  // two lines to skip before the first scale, and the folder is written x\y or x/y/. The second
  // text also ends without a line feed.
  const std::vector<Case> cases = {
      {"Windows-1251, CR LF",
       "# store 12\r\n\r\n\xC2\xE5\xF1\xFB 1;10.0.0.5;;;\r\nb;h;6000;x\\y;\r\n", "Весы 1"},
      {"UTF-8 with a byte order mark, LF",
       "\xEF\xBB\xBF# store 12\n\nВесы 1;10.0.0.5;;;\nb;h;6000;x\\y;", "Весы 1"},
      {"blanks around fields, comment after blanks",
       "  # c\n\t\n Весы 1 ; 10.0.0.5 ;  ; ;\nb;h;6000;x/y/;\n", "Весы 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FleetFile file = ParseFleetFile(c.bytes, "/srv/store");
    // The message is evaluated only when the check fails, so errors[0] is not touched while the
    // list is empty.
    ASSERT_TRUE(file.errors.empty()) << file.errors[0].why;
    ASSERT_EQ(file.scales.size(), 2u);
    EXPECT_EQ(file.scales[0].host, "10.0.0.5");
    EXPECT_FALSE(file.scales[0].port.has_value());
    // Skipped lines are counted too, so that the number is the one an editor shows.
    EXPECT_EQ(file.scales[0].line, 3);
    EXPECT_EQ(file.scales[1].port, 6000);
    EXPECT_EQ(file.scales[1].folder, "/srv/store/x/y");
    EXPECT_EQ(file.scales[1].line, 4);
  }
  // Windows-1251 names come out as UTF-8, and an empty folder is the name's.
  FleetFile file = ParseFleetFile(cases[0].bytes, "/srv/store");
  EXPECT_EQ(file.scales[0].name, "Весы 1");
  EXPECT_EQ(file.scales[0].folder, "/srv/store/Весы 1");
  // An absolute folder is not put under /srv, and its ".." is resolved.
  EXPECT_EQ(ParseFleetFile("a;h;;/abs/a/../b;\n", "/srv").scales.at(0).folder, "/abs/b");
}

TEST(FleetFileTest, NamesEveryBadLine) {
  const std::string bytes =
      "ok;10.0.0.1;;;\n"       // 1
      "two;10.0.0.2;\n"        // 2
      "five;h;1;f;extra;\n"    // 3
      "tail;h;1;f; more\n"     // 4
      ";h;;;\n"                // 5
      "nohost; ;;;\n"          // 6
      "a b;bad host;;;\n"      // 7
      "p0;h;0;;\n"             // 8
      "p70000;h;70000;;\n"     // 9
      "px;h;12a;;\n"           // 10
      "sl/ash;h;;;\n"          // 11
      "ok;10.0.0.9;;other;\n"  // 12
      "third;h;;ok;\n"         // 13
      "..;h;;;\n"              // 14
      "opt;--help;;;\n"        // 15
      "fine;h;5327;;\n";       // 16
  FleetFile file = ParseFleetFile(bytes, "/srv");
  // Comparing the whole list also proves that each bad line gives one error, in the order of the
  // file.
  std::vector<std::string> got;
  for (const FleetFileError& error : file.errors) got.push_back(DescribeError("fleet.txt", error));
  const std::vector<std::string> want = {
      "fleet.txt line 2: expected name;host;port;folder; (4 fields, each followed by ';'), "
      "found 2 fields",
      "fleet.txt line 3: expected name;host;port;folder; (4 fields, each followed by ';'), "
      "found 5 fields",
      "fleet.txt line 4: expected name;host;port;folder; (4 fields, each followed by ';'), "
      "found 4 fields and text after the last ';'",
      "fleet.txt line 5: the scale's name is empty",
      "fleet.txt line 6: the host is empty",
      "fleet.txt line 7: the host \"bad host\" holds a blank",
      "fleet.txt line 8: the port \"0\" is not a number from 1 to 65535",
      "fleet.txt line 9: the port \"70000\" is not a number from 1 to 65535",
      "fleet.txt line 10: the port \"12a\" is not a number from 1 to 65535",
      "fleet.txt line 11: the scale's name \"sl/ash\" holds a '/' or '\\'",
      "fleet.txt line 12: the scale \"ok\" is already on line 1",
      "fleet.txt line 13: the folder /srv/ok is already the folder of line 1",
      "fleet.txt line 14: the scale's name \"..\" is not a name",
      "fleet.txt line 15: the host \"--help\" would be taken as an option of VelkCons",
  };
  EXPECT_EQ(got, want);
  ASSERT_EQ(file.scales.size(), 2u);
  EXPECT_EQ(file.scales[1].name, "fine");
}

TEST(FleetFileTest, RefusesWhatIsNoFleetFile) {
  // The literal is split after \xFE because the "a" would otherwise be read as one more hex digit.
  // The view ends at the first zero byte, which still leaves the mark that the parser looks for.
  EXPECT_EQ(ParseFleetFile("\xFF\xFE"
                           "a\0;\0",
                           "/srv")
                .errors.at(0)
                .line,
            0);
  // The first line is good and adds no error, so the first error belongs to the line of 5000
  // bytes.
  EXPECT_EQ(ParseFleetFile("a;h;;;\n" + std::string(5000, 'x') + "\n", "/srv").errors.at(0).why,
            "the line is longer than 4096 bytes");
  FleetFile missing = ReadFleetFile(FileSystem::Default(), "/nonexistent/fleet.txt");
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(DescribeError("/nonexistent/fleet.txt", missing.errors[0]),
            "/nonexistent/fleet.txt: cannot read it: No such file or directory");
}

}  // namespace
}  // namespace velk::fleet
