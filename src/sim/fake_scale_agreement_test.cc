// The sections' unit tests run against the fake scale, the end-to-end tests against the
// simulator: both must answer by the same rules, or a section passes one and fails the other.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/code_page.h"
#include "scalelink/result_codes.h"
#include "scalelink/scale_commands.h"
#include "sim/scale_service.h"
#include "testing/scalelink/fake_scale.h"

namespace velk::sim {
namespace {

using protocol::Op;

// What one operation answered: its result, whether a record came, and the record's first text
// (or the first layout value).
struct Said {
  int32_t result;
  bool delivered;
  std::string first;

  friend bool operator==(const Said&, const Said&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Said& said) {
    return out << said.result << (said.delivered ? " delivered " : " not delivered ") << '"'
               << said.first << '"';
  }
};

// Asks the service directly through Handle, with no connection between. Only op and number are
// set, so a write carries the default record of a new Request, which FakeSays matches by clearing
// its record before each write.
Said SimulatorSays(ScaleService& service, Op op, int32_t number) {
  protocol::Request request;
  request.op = op;
  request.number = number;
  protocol::Answer answer = service.Handle(request);
  std::string first;
  // The first text is taken only from a delivered record. An op with no branch here, such as
  // kReadNextPluTotal, leaves it empty, and FakeSays returns an empty text for that op too.
  if (answer.delivered) {
    if (op == Op::kReadPlu) first = Utf16ToUtf8(answer.plu.name[0]);
    if (op == Op::kReadText) first = Utf16ToUtf8(answer.text.text);
    if (op == Op::kReadShopName) first = Utf16ToUtf8(answer.shop_name.name[0]);
    if (op == Op::kReadLabelFormat) first = std::to_string(answer.layout[0]);
  }
  return {answer.result, answer.delivered, first};
}

// Puts the same question through the fake's own methods and folds the answer into a Said. The fake
// has no delivered flag, so delivery is inferred: from the getter's HRESULT for texts, from the
// result for layouts and totals.
Said FakeSays(FakeScale& fake, Op op, int32_t number) {
  int32_t result = 0;
  std::u16string text;
  // Starts as a failure, so an op that calls no getter, such as a write or RunCommand, ends as not
  // delivered.
  HRESULT got = kEFail;
  switch (op) {
    case Op::kReadPlu:
      // Cleared before the read, so that the getter below cannot pass off an earlier case's record
      // as this one's.
      fake.ClearPLU();
      fake.ReadPLU(number, kOleFalse, &result);
      fake.set_LineNumber(1);
      got = fake.get_PLUName(&text);
      break;
    case Op::kReadText:
      fake.ClearText();
      fake.ReadText(number, kOleFalse, &result);
      got = fake.get_Text(&text);
      break;
    case Op::kReadShopName:
      fake.ClearShopName();
      fake.ReadShopName(number, kOleFalse, &result);
      fake.set_LineNumber(1);
      got = fake.get_ShopName(&text);
      break;
    case Op::kReadLabelFormat: {
      LabelLayout layout{};
      fake.ReadLabelFormat(number, &layout, kOleFalse, &result);
      // The layout comes back through the argument and has no getter to ask, so the result alone
      // decides. Any other result falls through with got still kEFail and counts as not delivered.
      if (result == kResultOk) return {result, true, std::to_string(layout[0])};
      break;
    }
    case Op::kReadNextPluTotal:
      fake.ReadNextPLUTotal(number, kOleFalse, &result);
      // A positive result counts as a delivered total. Only the result and the delivery are
      // compared, not the total's date or values.
      return {result, result > 0, ""};
    case Op::kWritePlu:
      fake.ClearPLU();
      fake.WritePLU(number, &result);
      break;
    case Op::kWriteText:
      fake.ClearText();
      fake.WriteText(number, &result);
      break;
    case Op::kWriteShopName:
      fake.ClearShopName();
      fake.WriteShopName(number, &result);
      break;
    case Op::kWriteLabelFormat:
      fake.WriteLabelFormat(number, LabelLayout{}, &result);
      break;
    case Op::kRunCommand:
      fake.RunCommand(number, &result);
      break;
    // These end with result 0 and nothing delivered. The table of cases below uses none of them,
    // so adding one there would compare against this placeholder and not against the fake.
    case Op::kHello:
    case Op::kReadPluTotals:  // the link's ways of asking, not operations of the interface
    case Op::kWritePluChained:
    case Op::kStreamPluTotals:
    case Op::kStreamCredit:
      break;
  }
  const bool delivered = got == kSOk;
  return {result, delivered, delivered ? Utf16ToUtf8(text) : ""};
}

// Seeds both sides from one Memory, the simulator by merging it into an in-memory store and the
// fake by assignment, then puts the same sequence of operations to each. Each kind of record is
// seeded at one number, so its neighbours serve as the absent ones: PLU 5 exists and PLU 6 does
// not.
TEST(FakeScaleAgreementTest, FakeAnswersAsTheSimulator) {
  Memory memory;
  memory.plus[5].name[0] = u"Bread";
  memory.label_formats[3][0] = 9;
  memory.texts[4].text = u"Fresh";
  memory.shop_names[2].name[0] = u"Shop";
  memory.totals[3].date = u"21.12.2026";

  std::unique_ptr<Store> store;
  ASSERT_TRUE(Store::Open(":memory:", &store).ok());
  const Status merged = store->Merge(memory);
  ASSERT_TRUE(merged.ok()) << merged.Message();
  std::ostringstream log_text;
  Log log(log_text, true);
  // Left without rules, so that no fault replaces the simulator's own answers.
  Faults faults;
  ScaleService service(*store, faults, log);
  FakeScale fake;
  // Assigns only the Memory part of the fake; the rest of its state stays as constructed.
  static_cast<Memory&>(fake) = memory;

  // In this order: the writes change what the later reads find.
  const struct {
    // PLU 6 and label format 0 are each read, written and read again, so a write that only one
    // side keeps shows up in the second read. The next total from 0 is asked three times: at
    // first, after command 12 and after kClearTotalsCommand, which compares what each command does
    // to the totals.
    Op op;
    int32_t number;
  } cases[] = {
      {Op::kReadPlu, 5},
      {Op::kReadPlu, 6},
      {Op::kReadPlu, 0},
      {Op::kReadLabelFormat, 3},
      {Op::kReadLabelFormat, 0},
      {Op::kReadLabelFormat, -1},
      {Op::kReadText, 4},
      {Op::kReadText, 5},
      {Op::kReadText, 0},
      {Op::kReadText, 21},
      {Op::kReadShopName, 2},
      {Op::kReadShopName, 3},
      {Op::kReadShopName, 0},
      {Op::kWritePlu, 0},
      {Op::kWritePlu, 6},
      {Op::kReadPlu, 6},
      {Op::kWriteText, 21},
      {Op::kWriteText, 20},
      {Op::kWriteShopName, 0},
      {Op::kWriteLabelFormat, -1},
      {Op::kWriteLabelFormat, 0},
      {Op::kReadLabelFormat, 0},
      {Op::kReadNextPluTotal, 0},
      {Op::kReadNextPluTotal, 3},
      {Op::kRunCommand, 12},
      {Op::kReadNextPluTotal, 0},
      {Op::kRunCommand, kClearTotalsCommand},
      {Op::kReadNextPluTotal, 0},
  };
  for (const auto& c : cases) {
    // The two calls may run in either order, which is harmless because the sides share no state. A
    // mismatch does not stop the loop, so later rows can fail as a consequence of an earlier one.
    EXPECT_EQ(FakeSays(fake, c.op, c.number), SimulatorSays(service, c.op, c.number))
        << protocol::OpName(c.op) << " " << c.number;
  }
}

}  // namespace
}  // namespace velk::sim
