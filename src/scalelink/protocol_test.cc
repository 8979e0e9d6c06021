/*
 * Checks that the protocol codec gives back every sample request and answer unchanged, and that it
 * refuses bodies that are cut, lengthened or malformed. The sample builders fill records,
 * EveryRequest and EveryAnswer gather them into messages, and RequestBody and AnswerBody encode a
 * message and drop its frame header through Body, because the decoders take the bare body.
 * Malformed bodies are written byte by byte with WireWriter instead. The last tests cover the
 * limits of the frame length and the refusal of an oversized text before it is sent.
 */
#include "scalelink/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scalelink/wire_format.h"

namespace velk::protocol {
namespace {

// Mixes values that are easy to lose on the way: Cyrillic letters, an empty text between filled
// ones, quotes, leading zeros and negative numbers. The long ingredient has exactly kMaxFieldText
// letters of two UTF-8 bytes each, 2048 bytes for 1024 UTF-16 units, so it only passes while the
// bound counts units and not bytes.
PluRecord SamplePlu() {
  PluRecord plu;
  plu.name = {u"Хлеб", u"", u"line \"3\""};
  plu.name_font = {7, 0, -1};
  plu.unit_price = u"1.20";
  plu.weighed = true;
  plu.used_by_date = u"005";
  plu.mg_depart = 3;
  plu.label_format = 17;
  plu.barcode_format = -1;
  plu.ean_data = u"-100000000000";
  plu.time_print = {u"0000", u"000"};
  plu.ingredient[0] = u"Соль";
  plu.ingredient[10] = std::u16string(kMaxFieldText, u'я');
  plu.ingredient_font[10] = 5;
  return plu;
}

TotalsRecord SampleTotals() {
  TotalsRecord totals;
  totals.plu = 7;
  totals.ean = u"2500007";
  totals.mg = u"1";
  for (int i = 0; i < kTotalsRows; ++i) {
    for (int j = 0; j < kTotalsRows; ++j) {
      // Row and column give different letters, so a table read in the wrong order shows up: [2][3]
      // is 'a' + 13 = n, while [3][2] is 'a' + 17 = r.
      totals.values[i][j] = std::u16string(1, static_cast<char16_t>(u'a' + i * 5 + j));
      totals.status[i][j] = 1;
    }
  }
  // Zero at (4, 4) marks the last PLU and a negative status marks an unreadable value, so together
  // with the ones above, all three signs have to survive.
  totals.status[4][4] = 0;
  totals.status[2][3] = -9;
  totals.date = u"21.12.2026";
  return totals;
}

LabelLayout SampleLayout() {
  LabelLayout layout{};
  // Each entry differs from its neighbours (-5, 995, 1995 and so on), so a table shifted by one
  // place cannot compare equal. The last entry is then replaced by the smallest int32_t to cover
  // the end of the range.
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<int32_t>(i) * 1000 - 5;
  layout[787] = INT32_MIN;
  return layout;
}

Request MakeRequest(Op op, int32_t number) {
  Request request;
  request.op = op;
  request.number = number;
  return request;
}

Answer MakeAnswer(Op op, int32_t result, bool delivered = false) {
  Answer answer;
  answer.op = op;
  answer.result = result;
  answer.delivered = delivered;
  return answer;
}

// Returns the frame without its header, after checking that the length in the header counts the
// bytes behind the header and not the header itself.
std::string Body(const std::string& frame) {
  uint32_t length = 0;
  const Status decoded =
      DecodeFrameLength(std::string_view(frame).substr(0, kFrameHeaderBytes), &length);
  EXPECT_TRUE(decoded.ok()) << decoded.Message();
  EXPECT_EQ(length, frame.size() - kFrameHeaderBytes);
  return frame.substr(kFrameHeaderBytes);
}

std::string RequestBody(const Request& request) {
  std::string frame;
  const Status encoded = EncodeRequest(request, &frame);
  EXPECT_TRUE(encoded.ok()) << encoded.Message();
  return Body(frame);
}

std::string AnswerBody(const Answer& answer) {
  std::string frame;
  const Status encoded = EncodeAnswer(answer, &frame);
  EXPECT_TRUE(encoded.ok()) << encoded.Message();
  return Body(frame);
}

std::vector<Request> EveryRequest() {
  std::vector<Request> requests;
  Request hello;
  requests.push_back(hello);
  for (Op op : {Op::kReadPlu, Op::kReadText, Op::kReadShopName, Op::kReadLabelFormat,
                Op::kReadNextPluTotal, Op::kRunCommand}) {
    // The codec has to carry a number as it stands, without judging it: -123456 lies outside the
    // scale's tables, yet it must arrive unchanged.
    requests.push_back(MakeRequest(op, op == Op::kRunCommand ? 38 : -123456));
  }
  Request write_plu = MakeRequest(Op::kWritePlu, 7);
  write_plu.plu = SamplePlu();
  Request write_text = MakeRequest(Op::kWriteText, 20);
  write_text.text = {u"Fresh \\ свежий", 3, -4};
  Request write_shop = MakeRequest(Op::kWriteShopName, 1);
  write_shop.shop_name = {{u"Shop", u"", u"Улица 1"}, {1, 2, 3}, 9};
  Request write_layout = MakeRequest(Op::kWriteLabelFormat, 0);
  write_layout.layout = SampleLayout();
  requests.insert(requests.end(), {write_plu, write_text, write_shop, write_layout});
  return requests;
}

std::vector<Answer> EveryAnswer() {
  std::vector<Answer> answers;
  Answer hello = MakeAnswer(Op::kHello, -1);
  hello.version = 3;
  answers.push_back(hello);
  for (Op op : {Op::kWritePlu, Op::kWriteText, Op::kWriteShopName, Op::kWriteLabelFormat,
                Op::kRunCommand}) {
    // Refused writes: the answer carries a negative result and no record.
    answers.push_back(MakeAnswer(op, -4));
  }
  for (Op op : {Op::kReadPlu, Op::kReadText, Op::kReadShopName, Op::kReadLabelFormat,
                Op::kReadNextPluTotal}) {
    answers.push_back(MakeAnswer(op, -1));  // nothing delivered
  }
  Answer plu = MakeAnswer(Op::kReadPlu, 0, true);
  plu.plu = SamplePlu();
  Answer text = MakeAnswer(Op::kReadText, 0, true);
  // An empty text that was delivered must stay distinct from a text that was not delivered; only
  // the delivered flag tells them apart.
  text.text = {u"", 0, 0};
  Answer shop = MakeAnswer(Op::kReadShopName, 0, true);
  shop.shop_name = {{u"a", u"b", u"c"}, {0, 0, 7}, 1};
  Answer layout = MakeAnswer(Op::kReadLabelFormat, 0, true);
  layout.layout = SampleLayout();
  Answer totals = MakeAnswer(Op::kReadNextPluTotal, 7, true);
  totals.totals = SampleTotals();
  answers.insert(answers.end(), {plu, text, shop, layout, totals});
  return answers;
}

TEST(Protocol, EveryRequestSurvivesTheRoundTrip) {
  for (const Request& request : EveryRequest()) {
    // Created anew for each message, so a field that the decoder leaves unset cannot pass with the
    // value of the message before.
    Request decoded;
    const Status status = DecodeRequest(RequestBody(request), &decoded);
    ASSERT_TRUE(status.ok()) << OpName(request.op) << ": " << status.Message();
    EXPECT_EQ(decoded, request) << OpName(request.op);
  }
}

TEST(Protocol, EveryAnswerSurvivesTheRoundTrip) {
  for (const Answer& answer : EveryAnswer()) {
    Answer decoded;
    const Status status = DecodeAnswer(AnswerBody(answer), &decoded);
    ASSERT_TRUE(status.ok()) << OpName(answer.op) << ": " << status.Message();
    EXPECT_EQ(decoded, answer) << OpName(answer.op);
  }
}

TEST(Protocol, EveryTruncationAndEveryExtraByteIsRejected) {
  std::vector<std::string> requests, answers;
  for (const Request& r : EveryRequest()) requests.push_back(RequestBody(r));
  for (const Answer& a : EveryAnswer()) answers.push_back(AnswerBody(a));
  Request request;
  Answer answer;
  for (const std::string& body : requests) {
    // Tries every shorter length, from the empty body to one byte short, so the decoder has to
    // notice a missing end inside each field.
    for (size_t cut = 0; cut < body.size(); ++cut) {
      ASSERT_TRUE(DecodeRequest(body.substr(0, cut), &request).invalid()) << cut;
    }
    // Adds a char and not the literal "\0", which would append nothing. The extra zero byte has to
    // be refused although everything before it is valid.
    const Status extra = DecodeRequest(body + '\0', &request);
    EXPECT_TRUE(extra.invalid());
    EXPECT_NE(extra.Message().find("after the end"), std::string::npos) << extra.Message();
  }
  for (const std::string& body : answers) {
    for (size_t cut = 0; cut < body.size(); ++cut) {
      ASSERT_TRUE(DecodeAnswer(body.substr(0, cut), &answer).invalid()) << cut;
    }
    EXPECT_TRUE(DecodeAnswer(body + '\0', &answer).invalid());
  }
}

// Hand-made bodies that break one rule each.
TEST(Protocol, MalformedBodiesAreRejectedWithTheirReason) {
  auto body = [](uint8_t type, auto fill) {
    std::string out(1, static_cast<char>(type));
    WireWriter w(&out);
    // The answer bit is masked off first, so that a hello goes without a sequence number in either
    // direction.
    if ((type & ~kAnswerBit) != static_cast<uint8_t>(Op::kHello)) w.U32(1);  // the sequence
    fill(w);
    return out;
  };
  const uint8_t write_text = static_cast<uint8_t>(Op::kWriteText);
  const uint8_t write_layout = static_cast<uint8_t>(Op::kWriteLabelFormat);
  const uint8_t read_plu_answer = static_cast<uint8_t>(Op::kReadPlu) | kAnswerBit;
  const uint8_t read_text_answer = static_cast<uint8_t>(Op::kReadText) | kAnswerBit;
  struct Case {
    std::string body;
    bool answer;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", false, "truncated"},
      {body(0x7E, [](WireWriter&) {}), false, "not a request"},
      {body(read_plu_answer, [](WireWriter& w) { w.I32(0); }), false, "not a request"},
      {body(static_cast<uint8_t>(Op::kReadPlu), [](WireWriter& w) { w.I32(0); }), true,
       "not an answer"},
      {body(0x01, [](WireWriter& w) { w.U32(0x12345678), w.U16(1); }), false, "magic"},
      {body(write_text,
            [](WireWriter& w) {
              w.I32(1);
              // A text's length counts UTF-8 bytes. One UTF-16 unit takes at most three, so 3 *
              // 1024 = 3072 is the largest length that can be valid. No text bytes follow 3073
              // here, so the refusal must come from the length alone.
              w.U32(3 * kMaxFieldText + 1);
            }),
       false, "over the bound"},
      {body(write_text,
            [](WireWriter& w) {
              w.I32(1);
              // 1025 ASCII letters make 1025 bytes, well within the byte limit of 3072, so only
              // the count of UTF-16 units can refuse them. The writer gets a raised bound to let
              // the text through.
              w.Text(std::u16string(kMaxFieldText + 1, u'a'), kMaxFieldText + 1, "x");
              w.I32(0);
              w.I32(0);
            }),
       false, "over the bound"},
      {body(write_layout,
            [](WireWriter& w) {
              w.I32(1);
              // No entries follow the count, so it has to be refused before the decoder tries to
              // read any.
              w.Count(kLabelLayoutSize + 1);
            }),
       false, "over the table size"},
      {body(read_plu_answer,
            [](WireWriter& w) {
              w.I32(0);
              // The delivered flag is one byte, and a value other than 0 or 1 is an error, not
              // another way to say true.
              w.U8(2);
            }),
       true, "neither 0 nor 1"},
      {body(read_text_answer,
            [](WireWriter& w) {
              w.I32(0);
              w.Bool(true);
              // The length matches the three bytes that follow, which leaves the encoding of the
              // text as the only rule broken.
              w.U32(3);
              for (int byte : {0x61, 0xC0, 0xAF})
                w.U8(static_cast<uint8_t>(byte));  // an overlong '/'
              w.I32(0);
              w.I32(0);
            }),
       true, "label text: text is not valid UTF-8"},
      {body(write_text,
            [](WireWriter& w) {
              w.I32(1);
              w.U32(1);
              // 0x80 is a continuation byte with no lead byte before it.
              w.U8(0x80);
              w.I32(0);
              w.I32(0);
            }),
       false, "label text: text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    Request request;
    Answer answer;
    const Status status =
        c.answer ? DecodeAnswer(c.body, &answer) : DecodeRequest(c.body, &request);
    EXPECT_TRUE(status.invalid()) << c.reason;
    // Checking the reason as well makes sure that the body failed on the rule it was made to break
    // and not on another one.
    EXPECT_NE(status.Message().find(c.reason), std::string::npos)
        << c.reason << ": " << status.Message();
  }
}

// A table may hold fewer entries than the layout. With a count of 2, the values 5 and 6 go to the
// first two places and the other 786 stay zero.
TEST(Protocol, ShortTablesLeaveTheRestAtTheirDefaults) {
  std::string body(1, static_cast<char>(Op::kWriteLabelFormat));
  WireWriter w(&body);
  w.U32(1);
  w.I32(12);
  w.Count(2);
  w.I32(5);
  w.I32(6);
  Request request;
  ASSERT_TRUE(DecodeRequest(body, &request).ok());
  LabelLayout expected{};
  expected[0] = 5;
  expected[1] = 6;
  EXPECT_EQ(request.layout, expected);
}

TEST(Protocol, FrameLengthIsBounded) {
  struct Case {
    uint32_t length;
    bool ok;
  };
  // Both ends of the valid range are included: 1 and kMaxFrameBytes pass, while 0 and
  // kMaxFrameBytes + 1 are refused.
  for (Case c : {Case{0, false}, Case{1, true}, Case{kMaxFrameBytes, true},
                 Case{kMaxFrameBytes + 1, false}, Case{0xFFFFFFFFu, false}}) {
    std::string header;
    WireWriter(&header).U32(c.length);
    uint32_t length = 0;
    const Status status = DecodeFrameLength(header, &length);
    EXPECT_EQ(status.ok(), c.ok) << c.length;
    if (!c.ok) {
      EXPECT_TRUE(status.invalid()) << c.length;
    }
    if (c.ok) {
      EXPECT_EQ(length, c.length);
    }
  }
  uint32_t length = 0;
  EXPECT_TRUE(DecodeFrameLength("\0\0\1", &length).invalid());
}

TEST(Protocol, TextOverItsBoundIsNotSent) {
  Request request = MakeRequest(Op::kWriteText, 1);
  // One unit over the bound. The encoder has to refuse it itself and name the field, so that the
  // failure is known before anything goes out.
  request.text.text = std::u16string(kMaxFieldText + 1, u'x');
  std::string frame;
  const Status encoded = EncodeRequest(request, &frame);
  EXPECT_TRUE(encoded.invalid());
  EXPECT_NE(encoded.Message().find("label text"), std::string::npos) << encoded.Message();
}

}  // namespace
}  // namespace velk::protocol
