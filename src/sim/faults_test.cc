/*
 * Exercises Faults by adding specs as text and then asking it what a serving simulator would ask,
 * without a connection. Most results depend on call order, since matching a counted rule and
 * counting a request both change the object, so each test builds its own. The last test runs the
 * real program to see a bad spec reach the command line's error output.
 */
#include "sim/faults.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/e2e/process.h"

namespace velk::sim {
namespace {

using protocol::Op;

// Each message must hold both the reason and the spec as it was typed, so that a user who gave
// several can tell which one was refused.
TEST(Faults, MalformedSpecsSayWhatIsWrong) {
  struct Case {
    const char* spec;
    const char* reason;
  };
  // The rows also pin the order of the checks. "WritePLU:x=-1" fails on its number before the name
  // is looked up, while the 3 in "drop:3=1" parses and is refused only because drop takes no
  // number.
  const Case cases[] = {
      {"WritePLU", "expected NAME=VALUE"},
      {"WritePlu=-1", "unknown operation 'WritePlu'"},
      {"WritePLU:x=-1", "the number after ':'"},
      {"WritePLU:=-1", "the number after ':'"},
      {"WritePLU=", "R is not"},
      {"WritePLU=-1*0", "C must be"},
      {"WritePLU=-1*", "C must be"},
      {"WritePLU=99999999999", "R is not"},
      {"TotalStatus=1", "needs the PLU number"},
      {"TotalStatus:7=a", "S is not"},
      {"drop=0", "K must be"},
      {"drop:3=1", "takes no ':N'"},
      {"delay=-1", "MS must be"},
      {"delay=60001", "MS must be"},
      {"Alter=name", "needs the record number"},
      {"Alter:7=colour", "FIELD is not a field of a record: 'colour'"},
  };
  for (const Case& c : cases) {
    Faults faults;
    const Status added = faults.Add(c.spec);
    EXPECT_TRUE(added.invalid()) << c.spec;
    const std::string error = added.Message();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.spec << ": " << error;
    EXPECT_NE(error.find(c.spec), std::string::npos) << error;
  }
}

// The specs are added from narrow to broad for WritePLU. Since the first match wins, putting
// "WritePLU=-9*1" first would give PLU 8 the -9.
TEST(Faults, ResultRulesMatchTheirNumberAndCount) {
  Faults faults;
  for (const char* spec : {"WritePLU:8=-1", "ReadNextPLUTotal=-2*2", "WritePLU=-9*1"}) {
    const Status added = faults.Add(spec);
    ASSERT_TRUE(added.ok()) << added.Message();
  }
  EXPECT_EQ(faults.Result(Op::kWritePlu, 8), -1);
  // The first rule is for PLU 8 only, so PLU 7 falls to the third and takes its single use.
  EXPECT_EQ(faults.Result(Op::kWritePlu, 7), -9) << "the first rule that matches";
  EXPECT_EQ(faults.Result(Op::kWritePlu, 7), std::nullopt) << "used up";
  EXPECT_EQ(faults.Result(Op::kWritePlu, 8), -1) << "every time";
  EXPECT_EQ(faults.Result(Op::kReadPlu, 8), std::nullopt);
  EXPECT_EQ(faults.Result(Op::kReadNextPluTotal, 0), -2);
  // A rule without ':N' has one count for all records: the calls for 0 and 5 use up its two
  // together, and the next finds nothing.
  EXPECT_EQ(faults.Result(Op::kReadNextPluTotal, 5), -2);
  EXPECT_EQ(faults.Result(Op::kReadNextPluTotal, 5), std::nullopt);
}

TEST(Faults, TotalStatusDropAndDelay) {
  Faults faults;
  for (const char* spec : {"TotalStatus:7=-3", "drop=2", "drop=4", "delay=10", "delay=20"}) {
    const Status added = faults.Add(spec);
    ASSERT_TRUE(added.ok()) << added.Message();
  }
  EXPECT_EQ(faults.TotalStatus(7), -3);
  EXPECT_EQ(faults.TotalStatus(8), std::nullopt);
  // Of the two delay specs the later one holds.
  EXPECT_EQ(faults.delay_ms(), 20);
  // Elements of a braced list are evaluated from left to right, so the array follows the order of
  // the calls. The five calls are requests 1 to 5, of which drop=2 and drop=4 pick the second and
  // fourth.
  bool dropped[] = {faults.CountRequest(), faults.CountRequest(), faults.CountRequest(),
                    faults.CountRequest(), faults.CountRequest()};
  EXPECT_EQ(std::vector<bool>(std::begin(dropped), std::end(dropped)),
            (std::vector<bool>{false, true, false, true, false}));
}

// Five rules cover four kinds of write, with two on PLU 7 to show that alterations of one record
// add up.
TEST(Faults, AlterChangesOneFieldOfTheWritesOfItsRecord) {
  Faults faults;
  for (const char* spec : {"Alter:7=unit_price", "Alter:7=weighed", "Alter:3=text_font",
                           "Alter:17=layout", "Alter:1=shop_name"}) {
    const Status added = faults.Add(spec);
    ASSERT_TRUE(added.ok()) << added.Message();
  }
  protocol::Request plu;
  plu.op = Op::kWritePlu;
  plu.number = 7;
  plu.plu.unit_price = u"1.20";
  // Copied before the alteration, as the reference for what must stay the same.
  protocol::Request sent = plu;
  faults.AlterWrite(&plu);
  EXPECT_EQ(plu.plu.unit_price, u"~.20");
  EXPECT_TRUE(plu.plu.weighed);
  // Putting back the two altered fields and comparing the whole request shows that nothing else
  // moved, without listing the other fields.
  plu.plu.unit_price = sent.plu.unit_price;
  plu.plu.weighed = sent.plu.weighed;
  EXPECT_EQ(plu, sent) << "no other field";

  protocol::Request other = sent;
  other.number = 8;
  faults.AlterWrite(&other);
  EXPECT_EQ(other.plu, sent.plu) << "another PLU";

  protocol::Request text;
  text.op = Op::kWriteText;
  text.number = 3;
  text.text.font = 4;
  faults.AlterWrite(&text);
  EXPECT_EQ(text.text.font, 5);
  protocol::Request layout;
  layout.op = Op::kWriteLabelFormat;
  layout.number = 17;
  faults.AlterWrite(&layout);
  EXPECT_EQ(layout.layout[0], 1);
  protocol::Request shop;
  shop.op = Op::kWriteShopName;
  shop.number = 1;
  faults.AlterWrite(&shop);
  // The name was never set, so this also shows that an empty text can be altered.
  EXPECT_EQ(shop.shop_name.name[0], u"~");
}

// A valid fault comes before the bad one, so the message has to name the second. The whole error
// output is compared, so a further line there would fail the test, as would anything on standard
// output.
TEST(Faults, MalformedSpecIsAUsageErrorOfTheProgram) {
  ProcessResult run = RunProcess({VELKSCALE_BINARY, "serve", "--port", "0", "--db",
                                  ":memory:", "--fault", "ReadPLU=-1", "--fault", "drop=x"},
                                 {}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "velkscale: --fault drop=x: K must be a whole number from 1\n");
}

}  // namespace
}  // namespace velk::sim
