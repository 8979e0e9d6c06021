#include "loader/frame/data_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/memory_read_stream.h"

namespace velk {
namespace {

using Lines = std::vector<std::pair<std::string, int64_t>>;

// Every line of the data with its file line number, read in pieces of 5 characters; `not_read`
// gets the lines left after the end of the data.
Lines ReadAll(const std::string& bytes, size_t chunk_bytes, int64_t* not_read) {
  MemoryReadStream source{std::string(bytes)};
  DataFileReader reader(source, 5, chunk_bytes);
  Lines lines;
  for (int guard = 0; guard < 100 && reader.Next(); ++guard) {
    lines.emplace_back(std::string(reader.line()), reader.line_number());
  }
  EXPECT_FALSE(reader.Next());
  *not_read = reader.lines_not_read();
  return lines;
}

TEST(DataFileReaderTest, LinesPiecesAndTheEndOfTheData) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    Lines lines;
    int64_t not_read = 0;  // lines with anything in them after the short line that ended it
  };
  const std::vector<Case> cases = {
      {"abc\ndef\r\nghi", {{"abc", 1}, {"def", 2}, {"ghi", 3}}},
      {"abc\r\n\r\nxyz\n", {{"abc", 1}}, 1},
      {"abc\r\nxy\r\nxyz\n", {{"abc", 1}}, 1},
      {"abc\r\n\r\n\r\n\n", {{"abc", 1}}, 0},
      {"abc\n\nx\n\r\nyz", {{"abc", 1}}, 2},
      // A full piece keeps its line end, also when CR and LF straddle the boundary.
      {"abcde\r\nfgh\n", {{"abcde", 1}, {"fgh", 2}}},
      {"abcd\r\nfgh\n", {{"abcd", 1}, {"fgh", 2}}},
      {"abcde\nfgh\n", {{"abcde", 1}, {"fgh", 2}}},
      // The rest of a longer line is a line of its own; a short rest ends the data.
      {"abcdefgh\nxyz12\n", {{"abcde", 1}, {"fgh", 1}, {"xyz12", 2}}},
      {"abcdefg\nxyz\n", {{"abcde", 1}}, 1},
      {"abcdefghijklm\n", {{"abcde", 1}, {"fghij", 1}, {"klm", 1}}},
      // A CR is a line end only before LF or the end of the file.
      {"ab\rcd\n", {{"ab\rcd", 1}}},
      {"abcd\r", {{"abcd", 1}}},
      {"abcde\rxy\n", {{"abcde", 1}, {"\rxy", 1}}},
      {"abcd\r\r\nxyz", {{"abcd\r", 1}, {"xyz", 2}}},
      {"\r\rx\n", {{"\r\rx", 1}}},
      {"a\0b\0c\nxyz"s, {{"a\0b\0c"s, 1}, {"xyz", 2}}},
      {"", {}},
      {"ab", {}},
      {"\n\nabc\n", {}, 1},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {2u, 3u, 7u, 65536u}) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in chunks of " + std::to_string(chunk));
      int64_t not_read = -1;
      EXPECT_EQ(ReadAll(c.bytes, chunk, &not_read), c.lines);
      EXPECT_EQ(not_read, c.not_read);
    }
  }
}

TEST(DataFileReaderTest, APieceTellsWhetherItWasCutOrIsTheRestOfACutLine) {
  MemoryReadStream source("abcdefghijklm\nabcde\n");
  DataFileReader reader(source, 5);
  std::vector<std::pair<bool, bool>> flags;  // cut, continued
  while (reader.Next()) flags.emplace_back(reader.cut(), reader.continued());
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{
                       {true, false}, {true, true}, {false, true}, {false, false}}));
}

TEST(DataFileReaderTest, OffsetCountsTheBytesConsumed) {
  MemoryReadStream source("abc\r\ndefghij\n");
  DataFileReader reader(source, 5);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.offset(), 5u);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.offset(), 10u);
  EXPECT_FALSE(reader.Next());  // "ij" ends the data
}

// Gives its bytes, then fails: a disk or a share that breaks in the middle of the file.
class FailingReadStream : public ReadStream {
 public:
  explicit FailingReadStream(std::string bytes) : bytes_(std::move(bytes)) {}

  Status Read(char* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (bytes_.empty()) return Status::Error("read", std::errc::io_error);
    *got = std::min(size, bytes_.size());
    std::copy_n(bytes_.data(), *got, buffer);
    bytes_.erase(0, *got);
    return Status();
  }

 private:
  std::string bytes_;
};

TEST(DataFileReaderTest, AFailedReadEndsTheDataWithoutTheLineItCutOff) {
  for (const char* bytes : {"abc\r\ndefg", "abc\r\n"}) {
    SCOPED_TRACE(bytes);
    FailingReadStream source(bytes);
    DataFileReader reader(source, 5, 4);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.line(), "abc");
    EXPECT_TRUE(reader.read_error().ok());
    EXPECT_FALSE(reader.Next()) << "gave " << reader.line();
    EXPECT_EQ(reader.read_error().Message(), "read: Input/output error");
    EXPECT_EQ(reader.line_number(), 2);
  }
  // After a short line the data have ended: what cannot be read after it is not missed.
  FailingReadStream source("abc\n\ndefg\n");
  DataFileReader reader(source, 5, 4);
  ASSERT_TRUE(reader.Next());
  EXPECT_FALSE(reader.Next());
  EXPECT_TRUE(reader.read_error().ok());
}

}  // namespace
}  // namespace velk
