// The wire format pinned byte for byte: one request and one answer of every operation, encoded
// and decoded against fixed frames. The same frames are listed in docs/protocol.md, and a test
// checks that both lists agree, so a change to the format changes both together.
//
// A frame is written as whitespace-separated tokens: hexadecimal bytes, "text" for those ASCII
// bytes, and HEX*N for N copies of HEX.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "testing/platform/scratch_folder.h"

namespace velk::protocol {
namespace {

// Appends to what bytes already holds, two digits to a byte in either case. Empty or odd-length
// input is refused at once, but a bad digit further on leaves the earlier bytes appended, so the
// result counts only when this returns true. In "d0a5" the second pair gives 10 * 16 + 5 = 165.
bool ParseHex(std::string_view hex, std::string* bytes) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    for (char c : hex.substr(i, 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                     ? c - '0'
                                                     : std::tolower(c) - 'a' + 10);
    }
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

// The bytes a golden notation stands for; false on a token that is none of the three forms.
bool ParseGolden(std::string_view notation, std::string* frame) {
  frame->clear();
  size_t at = 0;
  while (at < notation.size()) {
    if (std::isspace(static_cast<unsigned char>(notation[at]))) {
      ++at;
      continue;
    }
    // A token runs to the next space or tab, even inside quotes, so a quoted text cannot contain
    // either.
    size_t end = notation.find_first_of(" \t", at);
    std::string_view token = notation.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? notation.size() : end;
    // The size check keeps a lone quote from counting as both ends of a text; it goes on to
    // ParseHex, which refuses it.
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
      frame->append(token.substr(1, token.size() - 2));
      continue;
    }
    // Quoted tokens are already done, so a star inside quotes is plain text. 00000000*9 is four
    // zero bytes taken 9 times, 36 bytes in all.
    size_t star = token.find('*');
    size_t copies = 1;
    if (star != std::string_view::npos) {
      copies = std::stoul(std::string(token.substr(star + 1)));
      token = token.substr(0, star);
    }
    std::string bytes;
    if (!ParseHex(token, &bytes)) return false;
    for (size_t i = 0; i < copies; ++i) frame->append(bytes);
  }
  return !frame->empty();
}

// Groups are four bytes wide whatever the notation's own spacing, so two frames compare as
// readable text: 00000007 01 56454c4b 0003 comes out as 00000007 0156454c 4b0003.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    // Without the cast a byte such as 0xd0 could be a negative char, and the shift would give a
    // negative index.
    out.push_back(kDigits[static_cast<uint8_t>(bytes[i]) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(bytes[i]) & 15]);
  }
  return out;
}

// Every field of a record holds a value of its own, so that two fields swapped on both ends of
// the codec change the bytes.
PluRecord GoldenPlu() {
  PluRecord plu;
  // The first name is one Cyrillic letter, a single UTF-16 unit but two UTF-8 bytes (d0 a5), so
  // its length of 2 on the wire shows that lengths count encoded bytes.
  plu.name = {u"Х", u"n2", u"n3"};
  plu.name_font = {1, 2, 3};
  plu.unit_price = u"1.20";
  plu.weighed = true;
  plu.used_by_date = u"005";
  plu.mg_depart = 4;
  plu.label_format = 5;
  plu.barcode_format = 6;
  plu.ean_data = u"2500007";
  plu.time_print = {u"t1", u"t2"};
  plu.ingredient[0] = u"salt";
  plu.ingredient[10] = u"end";
  plu.ingredient_font[0] = 7;
  plu.ingredient_font[10] = 8;
  return plu;
}

const TextRecord kGoldenText = {u"Fresh", 2, 3};
const ShopNameRecord kGoldenShop = {{u"s1", u"s2", u"s3"}, {4, 5, 6}, 7};

// The braces zero the whole table, so the 786 entries after the first two are zero on the wire.
// The -2 pins the form of negative numbers, fffffffe.
LabelLayout GoldenLayout() {
  LabelLayout layout{};
  layout[0] = 1;
  layout[1] = -2;
  return layout;
}

TotalsRecord GoldenTotals() {
  TotalsRecord totals;
  totals.plu = 7;
  totals.ean = u"2500007";
  totals.mg = u"1";
  // The fill comes first because the two single statuses set below replace values it has written.
  for (auto& row : totals.status) row.fill(1);
  totals.values[0][0] = u"3";
  totals.values[0][1] = u"1.250";
  totals.status[0][1] = 2;
  totals.status[4][4] = 0;
  totals.date = u"21.12.2026";
  return totals;
}

struct GoldenRow {
  Request request;
  Answer answer;
  std::string request_frame;
  std::string answer_frame;               // empty for a request without an answer
  std::string name = OpName(request.op);  // the row's name in docs/protocol.md
};

// A request, with `record` in `field` for a write.
template <typename Record = TextRecord>
Request RequestOf(Op op, uint32_t sequence, int32_t number, Record Request::*field = nullptr,
                  const Record& record = {}) {
  Request request;
  request.op = op;
  request.sequence = sequence;
  request.number = number;
  if (field != nullptr) request.*field = record;
  return request;
}

// An answer, delivering `record` in `field` for a read.
template <typename Record = TextRecord>
Answer AnswerOf(Op op, uint32_t sequence, int32_t result, Record Answer::*field = nullptr,
                const Record& record = {}) {
  Answer answer;
  answer.op = op;
  answer.sequence = sequence;
  answer.result = result;
  // The flag follows from whether a record was given, so the two cannot disagree.
  answer.delivered = field != nullptr;
  if (field != nullptr) answer.*field = record;
  return answer;
}

// A list opens with a two-byte count and a text with a four-byte length; numbers take four bytes
// and the flag one. That makes 186 bytes, so the read answer's frame length is 186 plus 10 for
// type, sequence, result and flag: 196, or c4. The write request has a number but no flag, hence
// c3.
constexpr char kPluBytes[] =
    "0003 00000002 d0a5 00000002 \"n2\" 00000002 \"n3\" 0003 00000001 00000002 00000003 "
    "00000004 \"1.20\" 01 00000003 \"005\" 00000004 00000005 00000006 00000007 \"2500007\" "
    "0002 00000002 \"t1\" 00000002 \"t2\" 000b 00000004 \"salt\" 00000000*9 00000003 \"end\" "
    "000b 00000007 00000000*9 00000008";
constexpr char kTextBytes[] = "00000005 \"Fresh\" 00000002 00000003";
constexpr char kShopBytes[] =
    "0003 00000002 \"s1\" 00000002 \"s2\" 00000002 \"s3\" 0003 00000004 00000005 00000006 "
    "00000007";
constexpr char kLayoutBytes[] = "0314 00000001 fffffffe 00000000*786";
// Each cell is a text followed at once by its status, row by row: "3" with 1, "1.250" with 2, then
// 22 empty texts with 1 and a last one with 0. 2 + 22 + 1 = 25 cells, the count 0019.
constexpr char kTotalsBytes[] =
    "00000007 00000007 \"2500007\" 00000001 \"1\" 0019 00000001 \"3\" 00000001 00000005 "
    "\"1.250\" 00000002 0000000000000001*22 00000000 00000000 0000000a \"21.12.2026\"";

// ReadPLUTotals from PLU 5, for 16 at the most: PLU 7, then the end of the totals.
Request TotalsRequest() {
  Request request = RequestOf(Op::kReadPluTotals, 11, 5);
  request.count = 16;
  return request;
}

Answer TotalsAnswerOf() {
  Answer answer = AnswerOf(Op::kReadPluTotals, 11, 0);
  // The second entry delivers no record, so on the wire it is only its next number, fffffffd, and
  // a zero flag, five bytes in all.
  answer.totals_list = {{7, true, GoldenTotals()}, {kResultNoMoreTotals, false, {}}};
  return answer;
}

// Version 4: PLU 7 written as a write of chain 3; the answer says it was not applied, an
// earlier write of chain 3 having been refused.
Request ChainedRequest() {
  Request request = RequestOf(Op::kWritePluChained, 12, 7, &Request::plu, GoldenPlu());
  request.chain = 3;
  return request;
}

// The totals stream from PLU 5 with a credit of 16: one part, PLU 7 and the end of the totals;
// then a credit of 1,024 more, which has no answer.
Request StreamRequest() {
  Request request = RequestOf(Op::kStreamPluTotals, 13, 5);
  request.credit = 16;
  return request;
}

Answer StreamPartOf() {
  Answer answer = TotalsAnswerOf();
  answer.op = Op::kStreamPluTotals;
  answer.sequence = 13;
  return answer;
}

Request CreditRequest() {
  Request request = RequestOf(Op::kStreamCredit, 14, 0);
  request.credit = 1024;
  return request;
}

// A busy scale answers in the oldest version, so that every link reads the answer as a refusal.
Answer BusyAnswer() {
  Answer answer = AnswerOf(Op::kHello, 0, kResultBusy);
  answer.version = kOldestVersion;
  return answer;
}

std::vector<GoldenRow> GoldenRows() {
  const std::string plu = kPluBytes, text = kTextBytes, shop = kShopBytes, layout = kLayoutBytes,
                    totals = kTotalsBytes;
  return {
      {Request(), AnswerOf(Op::kHello, 0, 0), "00000007 01 56454c4b 0004",
       "0000000b 81 56454c4b 0004 00000000"},
      {Request(), BusyAnswer(), "00000007 01 56454c4b 0004", "0000000b 81 56454c4b 0002 fffffff9",
       "Hello to a busy scale"},
      {RequestOf(Op::kReadPlu, 1, 7), AnswerOf(Op::kReadPlu, 1, 0, &Answer::plu, GoldenPlu()),
       "00000009 02 00000001 00000007", "000000c4 82 00000001 00000000 01 " + plu},
      {RequestOf(Op::kWritePlu, 2, 7, &Request::plu, GoldenPlu()), AnswerOf(Op::kWritePlu, 2, 0),
       "000000c3 03 00000002 00000007 " + plu, "00000009 83 00000002 00000000"},
      {RequestOf(Op::kReadText, 3, 20), AnswerOf(Op::kReadText, 3, 0, &Answer::text, kGoldenText),
       "00000009 04 00000003 00000014", "0000001b 84 00000003 00000000 01 " + text},
      {RequestOf(Op::kWriteText, 4, 20, &Request::text, kGoldenText),
       AnswerOf(Op::kWriteText, 4, 0), "0000001a 05 00000004 00000014 " + text,
       "00000009 85 00000004 00000000"},
      {RequestOf(Op::kReadShopName, 5, 1),
       AnswerOf(Op::kReadShopName, 5, 0, &Answer::shop_name, kGoldenShop),
       "00000009 06 00000005 00000001", "00000030 86 00000005 00000000 01 " + shop},
      {RequestOf(Op::kWriteShopName, 6, 1, &Request::shop_name, kGoldenShop),
       AnswerOf(Op::kWriteShopName, 6, 0), "0000002f 07 00000006 00000001 " + shop,
       "00000009 87 00000006 00000000"},
      {RequestOf(Op::kReadLabelFormat, 7, 12),
       AnswerOf(Op::kReadLabelFormat, 7, 0, &Answer::layout, GoldenLayout()),
       "00000009 08 00000007 0000000c", "00000c5c 88 00000007 00000000 01 " + layout},
      {RequestOf(Op::kWriteLabelFormat, 8, 12, &Request::layout, GoldenLayout()),
       AnswerOf(Op::kWriteLabelFormat, 8, -4), "00000c5b 09 00000008 0000000c " + layout,
       "00000009 89 00000008 fffffffc"},
      {RequestOf(Op::kReadNextPluTotal, 9, 5),
       AnswerOf(Op::kReadNextPluTotal, 9, 7, &Answer::totals, GoldenTotals()),
       "00000009 0a 00000009 00000005", "000000fc 8a 00000009 00000007 01 " + totals},
      {RequestOf(Op::kRunCommand, 10, 38), AnswerOf(Op::kRunCommand, 10, 0),
       "00000009 0b 0000000a 00000026", "00000009 8b 0000000a 00000000"},
      {TotalsRequest(), TotalsAnswerOf(), "0000000b 0c 0000000b 00000005 0010",
       "00000107 8c 0000000b 00000000 0002 00000007 01 " + totals + " fffffffd 00"},
      {ChainedRequest(), AnswerOf(Op::kWritePluChained, 12, kResultNotApplied),
       "000000c7 0d 0000000c 00000007 00000003 " + plu, "00000009 8d 0000000c fffffff8"},
      {StreamRequest(), StreamPartOf(), "0000000d 0e 0000000d 00000005 00000010",
       "00000107 8e 0000000d 00000000 0002 00000007 01 " + totals + " fffffffd 00",
       "StreamPLUTotals part"},
      {CreditRequest(), Answer(), "0000000d 0f 0000000e 00000000 00000400", ""},
  };
}

std::string Golden(const std::string& notation) {
  std::string frame;
  EXPECT_TRUE(ParseGolden(notation, &frame)) << notation;
  return frame;
}

// The result points into frame, which must outlive it and hold at least the four header bytes, or
// substr throws.
std::string_view BodyOf(std::string_view frame) { return frame.substr(kFrameHeaderBytes); }

TEST(ProtocolGolden, EveryOperationEncodesAndDecodesItsGoldenFrames) {
  std::set<Op> covered;
  for (const GoldenRow& row : GoldenRows()) {
    SCOPED_TRACE(row.name);
    covered.insert(row.request.op);
    std::string frame;
    ASSERT_TRUE(EncodeRequest(row.request, &frame).ok());
    const std::string request_frame = Golden(row.request_frame);
    EXPECT_EQ(Hex(frame), Hex(request_frame));
    Request request;
    ASSERT_TRUE(DecodeRequest(BodyOf(request_frame), &request).ok());
    EXPECT_EQ(request, row.request);
    if (row.answer_frame.empty()) {
      // An answer of its type is malformed.
      const std::string body =
          static_cast<char>(static_cast<uint8_t>(row.request.op) | kAnswerBit) + std::string(8, 0);
      Answer answer;
      const Status decoded = DecodeAnswer(body, &answer);
      EXPECT_TRUE(decoded.invalid());
      EXPECT_NE(decoded.Message().find("has no answer"), std::string::npos) << decoded.Message();
      continue;
    }
    ASSERT_EQ(row.answer.op, row.request.op);
    ASSERT_TRUE(EncodeAnswer(row.answer, &frame).ok());
    const std::string answer_frame = Golden(row.answer_frame);
    EXPECT_EQ(Hex(frame), Hex(answer_frame));
    Answer answer;
    ASSERT_TRUE(DecodeAnswer(BodyOf(answer_frame), &answer).ok());
    EXPECT_EQ(answer, row.answer);
  }
  for (uint8_t op = 0; op < 0x80; ++op) {
    if (OpName(static_cast<Op>(op)) != nullptr) {
      EXPECT_TRUE(covered.count(static_cast<Op>(op))) << "no golden row for operation " << +op;
    }
  }
}

// The lines "NAME request: FRAME" and "NAME answer: FRAME" in the block after the heading
// "### Golden frames".
std::vector<std::string> DocumentedGoldenLines() {
  const std::string doc = ReadFileBytes(std::string(VELK_SOURCE_DIR) + "/docs/protocol.md");
  size_t heading = doc.find("\n### Golden frames\n");
  if (heading == std::string::npos) return {};
  size_t open = doc.find("\n```\n", heading);
  // The opening fence with its two newlines is five characters long, so open + 5 is where the
  // first line begins.
  size_t close = open == std::string::npos ? open : doc.find("\n```", open + 5);
  if (close == std::string::npos) return {};
  std::vector<std::string> lines;
  std::string_view block = std::string_view(doc).substr(open + 5, close - open - 5);
  while (!block.empty()) {
    size_t end = block.find('\n');
    lines.emplace_back(block.substr(0, end));
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
  }
  return lines;
}

TEST(ProtocolGolden, DocumentedFramesAreTheGoldenOnes) {
  std::vector<std::string> expected;
  for (const GoldenRow& row : GoldenRows()) {
    expected.push_back(row.name + " request: " + Hex(Golden(row.request_frame)));
    if (!row.answer_frame.empty()) {
      expected.push_back(row.name + " answer: " + Hex(Golden(row.answer_frame)));
    }
  }
  std::vector<std::string> documented;
  for (const std::string& line : DocumentedGoldenLines()) {
    size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    std::string frame;
    ASSERT_TRUE(ParseGolden(line.substr(colon + 2), &frame)) << line;
    documented.push_back(line.substr(0, colon + 2) + Hex(frame));
  }
  EXPECT_EQ(documented, expected);
}

}  // namespace
}  // namespace velk::protocol
