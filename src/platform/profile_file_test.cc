/*
 * Checks the profile readers and ProfileEditor against real files in a temporary folder. Most
 * reading tests are tables: each case writes its bytes to a file, asks for one key and compares
 * the result with the value the rules give. The writing tests run an editor through Write and
 * Save, then compare the file's exact bytes and often read the key back, so that both sides are
 * held to the same rules. Names and values outside ASCII are spelled as Windows-1251 bytes in
 * calls, and as UTF-8 or UTF-16 in the files that carry a byte order mark.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/profile_editor.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The readers and the editor take the file system as an argument; these tests give them the
// default one, so real files are read and replaced.
FileSystem& Disk() { return FileSystem::Default(); }

// GoogleTest builds a new fixture object for each test, so each has its own `dir_`, and equal file
// names in two tests do not meet.
class ProfileFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.File(name); }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
  }

  static std::string ReadFile(const std::string& path) { return ReadFileBytes(path); }

  // The order is whatever directory_iterator gives, which is unspecified, so the tests compare a
  // list of one name or just the count.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(dir_.path())))
      names.push_back(PathText(entry.path().filename()));
    return names;
  }

  TempDir dir_;
};

// A string literal with its embedded NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's closing NUL, which is left out. Building a std::string from the literal
  // alone would stop at the first embedded NUL.
  return std::string(literal, N - 1);
}

// The bytes of a UTF-16 file with its byte order mark, little-endian (FF FE) or big-endian
// (FE FF).
std::string Utf16File(std::u16string_view text, bool big_endian = false) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  // Each code unit becomes two bytes: U+0426 is written 26 04 in little-endian and 04 26 in
  // big-endian.
  for (const char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

// Holds a plain value, a quoted one, a line without '=' and a section without keys. The first two
// give their values, the last two give the default.
const std::string kWorkedFile =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// One table for section and key matching, trimming, quotes, the 99-character cut and NUL handling.
// A case expects its default only when the key is not found: "k" without '=' gives "dflt", while
// "k=" is found and gives an empty value.
TEST_F(ProfileFileTest, ReadsStringsByTheProfileRules) {
  struct Case {
    std::string file;
    std::string section;
    std::string key;
    std::string default_value;
    std::string expected;
  };
  const std::string crlf = kWorkedFile;
  // The same file with CR alone as the line end must read the same.
  const std::string cr = ReplaceAll(kWorkedFile, "\r\n", "\r");
  const std::string long_value(150, 'x');
  // The NULs stand inside a key, a value and a section name; what follows each up to '=', the line
  // end or ']' is ignored, so "ab\0cd" is found as "ab".
  const std::string with_nul = Bytes("[s]\r\nab\0cd=1\r\nv=xy\0zz\r\n[t\0u]\r\nk=2\r\n");
  // Some cases turn on which line wins. In "[S] k=1 [T] [s] k=2 j=3" the section [s] repeats [S],
  // so k is 1 and j is not found at all. "[a]b]" names the section "a]b", because the last ']'
  // closes it, while "[a" without a ']' is no header and "[a=1" is a key named "[a". A key before
  // the first header belongs to no section, not even to the one with an empty name.
  const std::vector<Case> cases = {
      // The worked cases, with CR LF and with CR alone.
      {crlf, "section1", "name1", "default", "val1"},
      {crlf, "section1", "NaMe1", "default", "val1"},
      {crlf, "section1", "name2", "default", "val2"},
      {crlf, "section1", "name3", "default", "default"},
      {crlf, "section1", "name4", "default", "a"},
      {crlf, "section1", "notakey", "default", "default"},
      {crlf, "notasection", "name1", "default", "default"},
      {crlf, "section2", "name1", "default", "default"},
      {cr, "section1", "name1", "default", "val1"},
      {cr, "section1", "NaMe1", "default", "val1"},
      {cr, "section1", "name2", "default", "val2"},
      {cr, "section1", "name3", "default", "default"},
      {cr, "section1", "name4", "default", "a"},
      {cr, "section2", "name1", "default", "default"},
      // Names, blanks and line ends.
      {"[reports]\ndoit=Yes\n", "Reports", "DoIt", "No", "Yes"},
      {"[ Reports ]\nDoIt=Yes\n", "Reports", "DoIt", "No", "Yes"},
      {"[S]\n\t Label Format  =  a b \t\x1A\v\f\n", "S", "Label Format", "", "a b"},
      {"[S]\nk=a=b\n", "S", "k", "", "a=b"},
      {"[S]\nDelimiter=;\n", "S", "Delimiter", "", ";"},
      {"[S]\na=1 ;x\n", "S", "a", "", "1 ;x"},
      {"[S]\n  ;k=1\nk=2\n", "S", "k", "", "2"},
      {"[S]\n;k=1\n", "S", "k", "dflt", "dflt"},
      {"[S]\nk\n", "S", "k", "dflt", "dflt"},
      {"[S]\nk=\n", "S", "k", "dflt", ""},
      {"[S]\nk=   \n", "S", "k", "dflt", ""},
      {"", "S", "k", "one two  ", "one two"},
      {"[S]\nk=1\nK=2\n", "S", "k", "", "1"},
      {"[S]\nk=1\n[T]\n[s]\nk=2\nj=3\n", "S", "k", "", "1"},
      {"[S]\nk=1\n[T]\n[s]\nk=2\nj=3\n", "S", "j", "dflt", "dflt"},
      {"[S]\r\nk=1\nj=2\rm=3", "S", "m", "", "3"},
      {"[a]b]\nk=1\n", "a]b", "k", "", "1"},
      {"[a\nk=1\n", "a", "k", "dflt", "dflt"},
      {"[S]\n[a=1\n", "S", "[a", "", "1"},
      {"[]\nk=1\n", "", "k", "", "1"},
      {"k=1\n[S]\n", "", "k", "dflt", "dflt"},
      {"k=1\n[S]\n", "S", "k", "dflt", "dflt"},
      // Cyrillic names (Windows-1251) compare without case too: "[Секция] Ключ" as "сЕКЦИЯ ключ".
      {"[\xD1\xE5\xEA\xF6\xE8\xFF]\n\xCA\xEB\xFE\xF7=v\n", "\xF1\xC5\xCA\xD6\xC8\xDF",
       "\xEA\xEB\xFE\xF7", "", "v"},
      {"[S]\n\xA8=1\n", "s", "\xB8", "", "1"},
      // Quotes: one matching pair of at least two characters.
      {"[S]\nk=\"\"\n", "S", "k", "dflt", ""},
      {"[S]\nk=\"a\"b\"\n", "S", "k", "", "a\"b"},
      {"[S]\nk='single'\n", "S", "k", "", "single"},
      {"[S]\nk='abc\"\n", "S", "k", "", "'abc\""},
      {"[S]\nk=\"abc\n", "S", "k", "", "\"abc"},
      {"[S]\nk=\"\n", "S", "k", "", "\""},
      {"[S]\nk=\" padded \"\n", "S", "k", "", " padded "},
      // Buffer: 99 characters, counted after quote removal.
      {"[S]\nk=" + long_value + "\n", "S", "k", "", long_value.substr(0, 99)},
      {"[S]\nk=\"" + long_value + "\"\n", "S", "k", "", long_value.substr(0, 99)},
      {"", "S", "k", long_value, long_value.substr(0, 99)},
      // A NUL ends the name or value it is in.
      {with_nul, "s", "ab", "", "1"},
      {with_nul, "s", "v", "", "xy"},
      {with_nul, "t", "k", "", "2"},
  };
  // The cases share one path, so whenever the bytes differ from the case before, the reader must
  // notice that its cached parse is out of date.
  const std::string path = PathOf("read.ini");
  for (const Case& c : cases) {
    WriteFile(path, c.file);
    EXPECT_EQ(ReadProfileString(Disk(), path, c.section, c.key, c.default_value), c.expected)
        << "file: " << c.file << "\nsection: " << c.section << " key: " << c.key;
  }
}

// The default 77 is no result of any numeral in the table, so it shows whether the key counted as
// missing or empty, or was parsed. "=abc" is parsed and gives 0, not 77.
TEST_F(ProfileFileTest, ReadsIntegersByTheProfileRules) {
  struct Case {
    std::string value;  // the line after "k", or nothing for a missing key
    int32_t expected;
  };
  // Values wrap modulo 2^32 and are then read as signed: 4294967295 gives -1, 4294967297 gives 1,
  // and 2147483648 gives INT32_MIN. One sign is taken, so "--5" stops at the second '-' with no
  // digits and gives 0. The hexadecimal prefix is lower case only: "0X1A" reads the 0 and stops at
  // 'X'. In "\" 12\"" the quotes go first, and the blank inside them is then skipped.
  const std::vector<Case> cases = {
      {"", 77},  // no key at all
      {"=", 77},
      {"=1", 1},
      {"=+1", 1},
      {"= 12", 12},
      {"=\" 12\"", 12},
      {"=-1", -1},
      {"=12abc", 12},
      {"=42A94967297", 42},
      {"=abc", 0},
      {"=B4294967297", 0},
      {"=--5", 0},
      {"=+-5", 0},
      {"=4294967295", -1},
      {"=4294967296", 0},
      {"=4294967297", 1},
      {"=-4294967297", -1},
      {"=2147483648", INT32_MIN},
      {"=0x1A", 26},
      {"=0x1a", 26},
      {"=-0x10", -16},
      {"=0xFFFFFFFF", -1},
      {"=0X1A", 0},
      {"=0x", 0},
      {"=1,2,3", 1},
      // Numerals past the 99th character are not seen: 2 * 10^98 wraps to 0, 2 * 10^99 + 7 to 7.
      {"=2" + std::string(98, '0') + "7", 0},
  };
  const std::string path = PathOf("int.ini");
  for (const Case& c : cases) {
    // An empty case value writes the header alone, with no line for k.
    WriteFile(path, "[S]\r\n" + (c.value.empty() ? std::string() : "k" + c.value + "\r\n"));
    EXPECT_EQ(ReadProfileInt(Disk(), path, "S", "k", 77), c.expected) << c.value;
  }
  EXPECT_EQ(ReadProfileInt(Disk(), PathOf("missing.ini"), "S", "k", -5), -5);
}

// Tries a missing file, a missing folder, an empty path and a folder in place of a file. None of
// them can be read, and the readers report no error but give the default.
TEST_F(ProfileFileTest, MissingUnreadableAndOddFilesGiveDefaults) {
  EXPECT_EQ(ReadProfileString(Disk(), PathOf("missing.ini"), "S", "k", "d"), "d");
  EXPECT_EQ(ReadProfileString(Disk(), PathOf("missing/deeper.ini"), "S", "k", "d"), "d");
  EXPECT_EQ(ReadProfileString(Disk(), "", "S", "k", "d"), "d");
  fs::create_directory(FsPath(PathOf("folder.ini")));
  EXPECT_EQ(ReadProfileString(Disk(), PathOf("folder.ini"), "S", "k", "d"), "d");
  EXPECT_EQ(ReadProfileInt(Disk(), PathOf("folder.ini"), "S", "k", 3), 3);
}

TEST_F(ProfileFileTest, CacheGivesEachFileItsOwnKeys) {
  // Many files in turn: each still reads right after others pushed it out of the cache.
  for (int round = 0; round < 2; ++round) {
    // Twenty files are more than the cache's 8 entries. After the first round f12 to f19 are left,
    // so reading f0 again parses it anew and pushes out the least recently used, and so on through
    // the second round.
    for (int i = 0; i < 20; ++i) {
      const std::string other = PathOf("f" + std::to_string(i) + ".ini");
      if (round == 0) WriteFile(other, "[S]\nk=" + std::to_string(i) + "\n");
      EXPECT_EQ(ReadProfileInt(Disk(), other, "S", "k", -1), i);
    }
  }
  // The file is read before the cache is asked, so a deleted file gives the default whatever the
  // cache still holds.
  fs::remove(FsPath(PathOf("f0.ini")));
  EXPECT_EQ(ReadProfileString(Disk(), PathOf("f0.ini"), "S", "k", "gone"), "gone");
}

TEST_F(ProfileFileTest, ReadsByteOrderMarkedFiles) {
  // UTF-16 in both byte orders with its mark: "[Цена]\r\nКод=№1€中\r\n"; the CJK character has
  // no byte.
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::string utf16_path = PathOf(big_endian ? "utf16be.lbl" : "utf16.lbl");
    WriteFile(utf16_path, Utf16File(u"[\u0426\u0435\u043D\u0430]\r\n"
                                    u"\u041A\u043E\u0434=\u21161\u20AC\u4E2D\r\n",
                                    big_endian));
    // The key is asked for in lower case and matches the capitalised one in the file. In
    // Windows-1251 U+2116 is B9 and the euro sign 88; U+4E2D becomes '?'. The expected text is
    // split after "\xB9" because a following '1' would be taken into the hexadecimal escape.
    EXPECT_EQ(ReadProfileString(Disk(), utf16_path, "\xD6\xE5\xED\xE0", "\xEA\xEE\xE4", ""),
              "\xB9"
              "1\x88?");
  }

  // UTF-8 with its mark: the section on line 1 is found.
  const std::string utf8_path = PathOf("utf8.lbl");
  WriteFile(utf8_path, "\xEF\xBB\xBF[\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0]\nk=\xD0\xAF\xE2\x84\x96\n");
  EXPECT_EQ(ReadProfileString(Disk(), utf8_path, "\xD6\xE5\xED\xE0", "K", ""), "\xDF\xB9");
}

TEST_F(ProfileFileTest, KeyLineIsTheLineTheReadersTakeTheValueFrom) {
  const std::string path = PathOf("VelkCons.ini");
  // The first of two equal keys counts, and only the first section of a name; CR, LF and CR LF
  // each end a line.
  WriteFile(path,
            "; comment\r\n[Reports]\rDoIt=Yes\nDoIt=No\r\n[PLU_Data]\r\n Label Format = 17\r\n"
            "[reports]\r\nErrors=Stop\r\n");
  EXPECT_EQ(ProfileKeyLine(Disk(), path, "Reports", "doit"), 3);
  EXPECT_EQ(ProfileKeyLine(Disk(), path, "PLU_Data", "Label Format"), 6);
  // Errors stands under the second [reports], which the readers ignore, so no line is given.
  EXPECT_EQ(ProfileKeyLine(Disk(), path, "Reports", "Errors"), 0);
  EXPECT_EQ(ProfileKeyLine(Disk(), PathOf("missing.ini"), "Reports", "DoIt"), 0);
}

// Builds a file from nothing, where keys of one section follow each other in the order written,
// and then adds to a file that is no profile at all.
TEST_F(ProfileFileTest, WriterWorkedCases) {
  const std::string path = PathOf("new.ini");
  {
    ProfileEditor editor(Disk(), path);
    editor.Write("App1", "key1", "string1");
    editor.Write("App1", "key2", "string2");
    editor.Write("App1", "key3", "string3");
    editor.Write("App2", "key4", "string4");
    editor.Write("App3", "key5", "string5");
    ASSERT_EQ(editor.Save().Message(), "");
  }
  EXPECT_EQ(ReadFile(path),
            "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n"
            "[App3]\r\nkey5=string5\r\n");

  const std::string garbage = Bytes("text\0\0more\0 text\0\0\0and more!!!!");
  // Guards the literal: had it been cut at its first NUL, 4 bytes would be left instead of 31.
  ASSERT_EQ(garbage.size(), 31u);
  const std::string garbage_path = PathOf("garbage.ini");
  WriteFile(garbage_path, garbage);
  {
    ProfileEditor editor(Disk(), garbage_path);
    editor.Write("section1", "key1", "string1");
    ASSERT_EQ(editor.Save().Message(), "");
  }
  // The old bytes stay, NULs included. They have no line end, so a CR LF is added before the new
  // header to keep it on a line of its own.
  EXPECT_EQ(ReadFile(garbage_path), garbage + "\r\n[section1]\r\nkey1=string1\r\n");
}

// Each case makes one Write and checks the result three times: in content() before the save, in
// the file after it, and through ReadProfileString.
TEST_F(ProfileFileTest, WriterEditsInPlace) {
  struct Case {
    std::string before;
    std::string section, key, value;
    std::string after;
  };
  const std::string nul_line = Bytes("\0;junk\r\n");
  // The mixed line ends show which bytes are touched: a replaced line keeps its LF, CR or missing
  // end, while an added line ends with CR LF. In the case that writes m to "s", the existing m
  // stands under the second [S]. It is not indexed, so the key is added after k=1 in the first
  // section and the later line stays.
  const std::vector<Case> cases = {
      // Replaced on its own line: key spelling, other bytes and the line's own end kept.
      {"; c\n[S]\n  KeY = old ; x\nz=1\r", "s", "key", "new", "; c\n[S]\n  KeY=new\nz=1\r"},
      {"[S]\rk=1\rj=2", "S", "j", "3", "[S]\rk=1\rj=3"},
      {"[S]\r\nk=\"quoted\"\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
      // Added after the last key line of the section; comments and blank lines after it stay.
      {"[S]\nk=1\n; note\n\n[T]\nt=1\n", "S", "n", "2", "[S]\nk=1\nn=2\r\n; note\n\n[T]\nt=1\n"},
      {"[S]\n[T]\n", "S", "n", "2", "[S]\nn=2\r\n[T]\n"},
      {"[S]\nk=1", "S", "n", "2", "[S]\nk=1\r\nn=2\r\n"},
      {"[S]\nlonely\nk=1\n[S]\nm=1\n", "s", "m", "2", "[S]\nlonely\nk=1\nm=2\r\n[S]\nm=1\n"},
      // Section missing: added at the end, with a line break first only where one is missing.
      {"[S]\nk=1\n", "T", "n", "", "[S]\nk=1\n[T]\r\nn=\r\n"},
      {"[S]\rk=1\r", "T", "n", "2", "[S]\rk=1\r[T]\r\nn=2\r\n"},
      {"[S]\nk=1", "T", "n", "2", "[S]\nk=1\r\n[T]\r\nn=2\r\n"},
      {nul_line + "k=1\r\n", "S", "k", "2", nul_line + "k=1\r\n[S]\r\nk=2\r\n"},
      // Line breaks and NUL cannot be stored: the text is cut there.
      {"", "S", "k", Bytes("a\0b"), "[S]\r\nk=a\r\n"},
      {"", "S", "k", "one\r\ntwo", "[S]\r\nk=one\r\n"},
  };
  const std::string path = PathOf("edit.ini");
  for (const Case& c : cases) {
    WriteFile(path, c.before);
    ProfileEditor editor(Disk(), path);
    editor.Write(c.section, c.key, c.value);
    EXPECT_EQ(editor.content(), c.after) << c.before;
    ASSERT_EQ(editor.Save().Message(), "");
    EXPECT_EQ(ReadFile(path), c.after) << c.before;
    // The expected value is cut at the first CR, LF or NUL, as Write cuts it. Without one,
    // find_first_of gives npos and substr keeps the whole value.
    EXPECT_EQ(ReadProfileString(Disk(), path, c.section, c.key, "dflt"),
              c.value.substr(0, c.value.find_first_of(std::string("\r\n\0", 3))))
        << c.before;
  }
}

// Adds many keys to a section in the middle of the file, where a wrong position in the editor's
// index would put a line into a neighbouring section or overwrite the wrong one.
TEST_F(ProfileFileTest, ManyWritesReadBack) {
  const std::string path = PathOf("Label.lbl");
  WriteFile(path, "[Scale]\r\nNumber=1\r\n[PrintFormat]\r\nWidth=1\r\n[ShopName]\r\nLine1=x\r\n");
  ProfileEditor editor(Disk(), path);
  for (int i = 0; i < 127; ++i) {
    editor.Write("PrintFormat", "Key" + std::to_string(i),
                 std::to_string(i) + ",0,-" + std::to_string(i));
  }
  // Found without regard to case and replaced on its line, which keeps the spelling "Width".
  editor.Write("PrintFormat", "width", "300");
  // Replaces a line that this editor added. The slot of "Width=1" holds Key0 as part 1, so Key5 is
  // part 6.
  editor.Write("PrintFormat", "Key5", "five");
  ASSERT_EQ(editor.Save().Message(), "");
  EXPECT_EQ(ReadProfileInt(Disk(), path, "PrintFormat", "Width", 0), 300);
  EXPECT_EQ(ReadProfileString(Disk(), path, "PrintFormat", "Key5", ""), "five");
  for (int i = 0; i < 127; ++i) {
    // Key5 no longer has the value from the loop above.
    if (i == 5) continue;
    EXPECT_EQ(ReadProfileString(Disk(), path, "PrintFormat", "KEY" + std::to_string(i), ""),
              std::to_string(i) + ",0,-" + std::to_string(i));
  }
  const std::string text = ReadFile(path);
  // The start and end of the text show that the new keys follow Width in the order written and
  // that [ShopName] still comes after them.
  EXPECT_TRUE(
      text.starts_with("[Scale]\r\nNumber=1\r\n[PrintFormat]\r\nWidth=300\r\nKey0=0,0,-0\r\n"));
  EXPECT_TRUE(text.ends_with("Key126=126,0,-126\r\n[ShopName]\r\nLine1=x\r\n"));
  // A temporary file that outlived the save would appear here as a second name.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Label.lbl"});
}

// An unchanged file is normally not written, but a missing one is, with empty content.
TEST_F(ProfileFileTest, SaveOfAMissingFileCreatesItEvenWithoutWrites) {
  ProfileEditor empty(Disk(), PathOf("empty.ini"));
  ASSERT_EQ(empty.Save().Message(), "");
  EXPECT_TRUE(fs::exists(FsPath(PathOf("empty.ini"))));
}

TEST_F(ProfileFileTest, FailedSaveLeavesTheOldFile) {
  // A read-only file is not replaced, even though the folder would allow it.
  const std::string read_only = PathOf("ro.lbl");
  WriteFile(read_only, "[S]\r\nk=1\r\n");
  // Write permission is taken from owner, group and others alike, and Save is then expected to
  // refuse the file.
  fs::permissions(FsPath(read_only),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    ProfileEditor editor(Disk(), read_only);
    editor.Write("S", "k", "2");
    const std::string error = editor.Save().Message();
    EXPECT_NE(error, "");
    EXPECT_EQ(error, "cannot write " + read_only + ": Permission denied");
  }
  EXPECT_EQ(ReadFile(read_only), "[S]\r\nk=1\r\n");

  // A missing folder.
  const std::string nowhere = PathOf("no/such/Label.lbl");
  {
    // The constructor takes the file as missing and starts empty, so the failure first shows when
    // Save tries to write.
    ProfileEditor editor(Disk(), nowhere);
    editor.Write("S", "k", "2");
    const std::string error = editor.Save().Message();
    EXPECT_NE(error, "");
    EXPECT_EQ(error, "cannot write " + nowhere + ": No such file or directory");
  }

  // A folder at the path cannot be loaded, so it is never saved over.
  const std::string folder = PathOf("folder.lbl");
  fs::create_directory(FsPath(folder));
  {
    // Here reading already fails, and not because the path is missing. Save returns that stored
    // reason and opens nothing for writing.
    ProfileEditor editor(Disk(), folder);
    editor.Write("S", "k", "2");
    const std::string error = editor.Save().Message();
    EXPECT_NE(error, "");
    EXPECT_NE(error.find(folder), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(FsPath(folder)));
  // The two are ro.lbl and folder.lbl, so the failed save to "no/such" created no folder either.
  EXPECT_EQ(FolderEntries().size(), 2u);  // no temporary file left behind
}

TEST_F(ProfileFileTest, WriterKeepsTheEncodingOfByteOrderMarkedFiles) {
  // A line with a character that Windows-1251 lacks stays as it was; the byte order too.
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::string path = PathOf(big_endian ? "utf16be.lbl" : "utf16.lbl");
    // The comment line holds U+4E2D, which would turn into '?' if the text passed through
    // Windows-1251. The editor holds marked files as UTF-8 and converts only what Write is given,
    // so the line survives.
    WriteFile(path, Utf16File(u"[\u0426]\r\n;\u4E2D\r\nk=1\r\n", big_endian));
    ProfileEditor editor(Disk(), path);
    editor.Write("\xD6", "k", "\xC0");  // "Ц", "А" in Windows-1251
    editor.Write("\xD6", "n", "2");
    ASSERT_EQ(editor.Save().Message(), "");
    // Byte C0 is stored as U+0410, and the added line, its CR LF included, is written in the
    // file's own byte order.
    EXPECT_EQ(ReadFile(path), Utf16File(u"[\u0426]\r\n;\u4E2D\r\nk=\u0410\r\nn=2\r\n", big_endian));
    EXPECT_EQ(ReadProfileString(Disk(), path, "\xD6", "k", ""), "\xC0");
  }

  const std::string utf8_path = PathOf("utf8.lbl");
  WriteFile(utf8_path, "\xEF\xBB\xBF[\xD0\xA6]\nk=1\n");
  ProfileEditor utf8_editor(Disk(), utf8_path);
  // Both names differ in case from the file's. The line keeps its lower-case "k" and its LF, and
  // byte FF is stored as the UTF-8 pair D1 8F.
  utf8_editor.Write("\xF6", "K", "\xFF");  // "ц", "я"
  ASSERT_EQ(utf8_editor.Save().Message(), "");
  EXPECT_EQ(ReadFile(utf8_path), "\xEF\xBB\xBF[\xD0\xA6]\nk=\xD1\x8F\n");
}

}  // namespace
}  // namespace velk
