// The network link against the simulator and against misbehaving peers, all on loopback.
#include "scalelink/tvelksm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "scalelink/factory.h"
#include "scalelink/frame_io.h"
#include "scalelink/result_codes.h"
#include "scalelink/status_text.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// A link owned by the test: released at the end.
struct LinkDeleter {
  // The deleter takes the base interface, to which a TVelkSM pointer converts by itself.
  // unique_ptr calls it for non-null pointers alone, so an empty Link, such as the fixture's
  // before its first start, needs no check here.
  void operator()(ITVelkSM* link) const { link->Release(); }
};
using Link = std::unique_ptr<TVelkSM, LinkDeleter>;

// A new link to 127.0.0.1:`port`, not yet connected.
Link NewLink(uint16_t port, int32_t timeout_ms = kDefaultTimeoutMs) {
  Link link(new TVelkSM());
  // Port, timeout and address are set before any connection is tried, because set_Connected works
  // with the values the link holds at that moment. A test that needs another setting in place
  // beforehand, such as a window, calls this and then connects by itself.
  EXPECT_EQ(link->set_Port(port), kSOk);
  EXPECT_EQ(link->set_TimeoutMs(timeout_ms), kSOk);
  link->set_IPAddress(u"127.0.0.1");
  return link;
}

// A failed connection is recorded with EXPECT, since a function that returns a value cannot use
// ASSERT. The link is returned either way, and the calls the test makes on it then fail with their
// own statuses.
Link Connected(uint16_t port, int32_t timeout_ms = kDefaultTimeoutMs) {
  Link link = NewLink(port, timeout_ms);
  EXPECT_EQ(link->set_Connected(kOleTrue), kSOk);
  return link;
}

// Keeps what a link says.
struct KeptDiagnostics : ITVelkSMDiagnostics {
  // Lines and reasons are kept apart and in the order they arrive, so a test can compare a whole
  // list and notice an extra or a missing report as well as a wrong one.
  void Diagnostic(const std::string& line) override { lines.push_back(line); }
  void FailureReason(const std::string& why) override { reasons.push_back(why); }
  std::vector<std::string> lines;
  std::vector<std::string> reasons;
};

// Each test begins with a fault-free simulator and a connected link. A test that needs faults, an
// older protocol or seeded totals calls StartSimulator again, which replaces both.
class TVelkSMTest : public ::testing::Test {
 protected:
  void SetUp() override { StartSimulator({}); }

  // The old simulator is ended before the new one starts. Each start without `db` gets its own
  // in-memory database, so no records carry over from the simulator that SetUp started.
  void StartSimulator(const std::vector<std::string>& args, const std::string& db = ":memory:") {
    sim_.reset();
    std::string error;
    // Start reports failure through an empty sim_; the message is taken beforehand so that the
    // assertion below can print it.
    error = SimulatorProcess::Start({db, args}, &sim_).Message();
    ASSERT_NE(sim_, nullptr) << error;
    link_ = Connected(sim_->port());
  }

  // Two levels of outcome are kept apart: the returned status says whether the link worked, and
  // the out value says what the scale made of the record. This expects the first to be good and
  // hands the second to the test. The 99 would show up if the link left the result unset.
  int32_t Write(int32_t number) {
    int32_t result = 99;
    EXPECT_EQ(link_->WritePLU(number, &result), kSOk);
    return result;
  }

  // Reading replaces the link's current PLU record, so whatever a test has built with the setters
  // and not yet written is gone afterwards.
  int32_t Read(int32_t number) {
    int32_t result = 99;
    EXPECT_EQ(link_->ReadPLU(number, kOleFalse, &result), kSOk);
    return result;
  }

  // Members are destroyed in reverse order, so link_ is released while its simulator still runs.
  // Swapping the two declarations would end the simulator under an open link.
  std::unique_ptr<SimulatorProcess> sim_;
  Link link_;
};

// Builds one record line by line, stores it, empties the local copy and reads it back, so that
// each compared value has been through the wire and the scale's storage.
TEST_F(TVelkSMTest, PluRecordsGoToTheScaleAndComeBack) {
  link_->ClearPLU();
  link_->set_Font(7);
  link_->set_PLUName(u"Хлеб ржаной");
  // The line number picks the line that the following name and font calls address. The earlier
  // name and font went to the first line without one being picked.
  link_->set_LineNumber(2);
  link_->set_PLUName(u"line \"2\"");
  link_->set_UnitPrice(u"1.20");
  link_->set_Weighed(kOleTrue);
  // The leading zeros have to survive, so the field is text the whole way; passed through a
  // number, "005" would come back as "5".
  link_->set_UsedByDate(u"005");
  link_->set_MGDepart(4);
  link_->set_LabelFormat1(17);
  link_->set_BarcodeFormat(-1);
  // Minus one hundred thousand million does not fit in 32 bits. It comes back unchanged because
  // this field, too, travels as text.
  link_->set_EANData(u"-100000000000");
  link_->set_LineNumber(3);
  link_->set_Font(5);
  link_->set_Ingredient(u"Соль");
  EXPECT_EQ(Write(7), kResultOk);

  // Without this the getters below could return what the setters above left in the link, and the
  // test would pass even if the scale had sent nothing.
  link_->ClearPLU();
  EXPECT_EQ(Read(7), kResultOk);
  std::u16string text;
  int32_t number = 0;
  TOLEBOOL weighed = 0;
  // The line number was last set to 3, yet the name of the first line is expected: after the clear
  // and the read the link addresses the first line again. The second line has to be picked
  // explicitly below.
  EXPECT_EQ(link_->get_PLUName(&text), kSOk);
  EXPECT_EQ(text, u"Хлеб ржаной");
  EXPECT_EQ(link_->get_Font(&number), kSOk);
  EXPECT_EQ(number, 7);
  link_->set_LineNumber(2);
  link_->get_PLUName(&text);
  EXPECT_EQ(text, u"line \"2\"");
  link_->get_UnitPrice(&text);
  EXPECT_EQ(text, u"1.20");
  link_->get_Weighed(&weighed);
  EXPECT_EQ(weighed, kOleTrue);
  link_->get_UsedByDate(&text);
  EXPECT_EQ(text, u"005");
  link_->get_MGDepart(&number);
  EXPECT_EQ(number, 4);
  link_->get_LabelFormat1(&number);
  EXPECT_EQ(number, 17);
  link_->get_BarcodeFormat(&number);
  EXPECT_EQ(number, -1);
  link_->get_EANData(&text);
  EXPECT_EQ(text, u"-100000000000");
}

// The scale's refusal arrives as a result next to a good link status. What changes in the link is
// its current record: the getters report that nothing was delivered until the record is cleared or
// a read succeeds.
TEST_F(TVelkSMTest, MissingRecordsAreNotLinkFailures) {
  EXPECT_EQ(Read(404), kResultNoSuchRecord);
  // Starts non-empty to show that a failing getter also empties its out string, so a caller that
  // overlooks the status does not go on with an old name.
  std::u16string text = u"stale";
  EXPECT_EQ(link_->get_PLUName(&text), kVelkNotDelivered);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(Read(0), kResultBadNumber);
  // Clearing starts a new record to be filled in, and its empty name counts as a proper value.
  // That is why the getter succeeds now although no read has.
  link_->ClearPLU();
  EXPECT_EQ(link_->get_PLUName(&text), kSOk);

  LabelLayout layout{};
  // A marker to tell an untouched layout from one that was zeroed. Layouts belong to the caller,
  // and unlike the current record they keep their content when the read finds nothing.
  layout[0] = 42;
  int32_t result = 0;
  EXPECT_EQ(link_->ReadLabelFormat(12, &layout, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultNoSuchRecord);
  EXPECT_EQ(layout[0], 42) << "a failed read leaves the layout alone";
}

TEST_F(TVelkSMTest, TextsShopNamesAndLabelFormats) {
  int32_t result = 99;
  link_->ClearText();
  link_->set_Font(3);
  link_->set_Text(u"Свежее");
  link_->set_TextLabel(2);
  EXPECT_EQ(link_->WriteText(4, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  // The scale has 20 texts, so 21 is the first number past the end. It is refused as a bad number,
  // whereas text 5 below, in range but not written here, reads as an empty text with a good
  // result.
  EXPECT_EQ(link_->WriteText(21, &result), kSOk);
  EXPECT_EQ(result, kResultBadNumber);

  link_->ClearText();
  EXPECT_EQ(link_->ReadText(4, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  std::u16string text;
  int32_t number = 0;
  EXPECT_EQ(link_->get_Text(&text), kSOk);
  EXPECT_EQ(text, u"Свежее");
  link_->get_Font(&number);
  EXPECT_EQ(number, 3);
  link_->get_TextLabel(&number);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(link_->ReadText(5, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk) << "the scale always holds its 20 texts";
  link_->get_Text(&text);
  EXPECT_EQ(text, u"");

  link_->ClearShopName();
  link_->set_LineNumber(3);
  // The same set_Font call serves PLUs, texts and shop names. Another value than the text's 3 is
  // used so that a font left over from the text record would be noticed.
  link_->set_Font(9);
  link_->set_ShopName(u"ул. Ленина, 1");
  link_->set_ShopLabel(6);
  EXPECT_EQ(link_->WriteShopName(2, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  link_->ClearShopName();
  EXPECT_EQ(link_->ReadShopName(2, kOleFalse, &result), kSOk);
  link_->set_LineNumber(3);
  link_->get_ShopName(&text);
  EXPECT_EQ(text, u"ул. Ленина, 1");
  link_->get_Font(&number);
  EXPECT_EQ(number, 9);
  link_->get_ShopLabel(&number);
  EXPECT_EQ(number, 6);

  LabelLayout layout{};
  // Each cell gets a value of its own, starting at -300 for cell 0, -299 for cell 1 and so on.
  // Shifted or swapped cells and lost signs therefore all make the comparison fail.
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<int32_t>(i) - 300;
  // Number 0 is a valid label format, while a PLU numbered 0 is refused as a bad number.
  EXPECT_EQ(link_->WriteLabelFormat(0, layout, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  LabelLayout back{};
  EXPECT_EQ(link_->ReadLabelFormat(0, &back, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(back, layout);
}

// Seeds totals for PLUs 3 and 9 through `velkscale load`.
std::string SeedTotals(const TempDir& dir) {
  std::string db = dir.File("scale.db");
  // PLU 9 is listed before PLU 3 on purpose: a download that hands out 3 first shows that the
  // order comes from the PLU numbers and not from the order of loading.
  dir.Write("seed.json", R"({"totals": [
    {"plu": 9, "ean": "2500009", "mg": "2", "values": [["1", "0.500", "2.00", "0", "0"]],
     "date": "21.12.2026"},
    {"plu": 3, "ean": "2500003", "mg": "1", "date": "20.12.2026"}]})");
  // The load runs to its end before the path is returned, so the simulator started on this
  // database afterwards finds the totals complete.
  ProcessResult load =
      RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("seed.json")}, {}, "");
  EXPECT_EQ(load.status, 0) << load.err;
  return db;
}

// Each call names the last PLU the caller has and gets the next higher one: 0 gives 3, 3 gives 9,
// and 9 gives the code for no more totals. The caller keeps its place, so the same question can be
// asked again.
TEST_F(TVelkSMTest, TotalsDownloadEndsAtTheLastPluAndCommand38ClearsThem) {
  TempDir dir;
  StartSimulator({}, SeedTotals(dir));
  int32_t next = 0;
  std::u16string text;
  EXPECT_EQ(link_->ReadNextPLUTotal(0, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, 3);
  EXPECT_EQ(link_->get_PLUTotalEAN(&text), kSOk);
  EXPECT_EQ(text, u"2500003");
  // The return value of get_PLUTotalValue is the status of the cell, apart from its text. In the
  // last cell, (4, 4), a 1 announces further PLUs, a 0 marks the last one, and a negative number
  // means there is no readable value.
  EXPECT_EQ(link_->get_PLUTotalValue(4, 4, &text), 1) << "more PLUs follow";
  EXPECT_EQ(link_->ReadNextPLUTotal(3, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, 9);
  EXPECT_EQ(link_->get_PLUTotalValue(0, 1, &text), 1);
  EXPECT_EQ(text, u"0.500");
  link_->get_PLUTotalMG(&text);
  EXPECT_EQ(text, u"2");
  link_->get_PLUTotalDate(&text);
  EXPECT_EQ(text, u"21.12.2026");
  EXPECT_EQ(link_->get_PLUTotalValue(4, 4, &text), 0) << "the last PLU";
  EXPECT_EQ(link_->ReadNextPLUTotal(9, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, kResultNoMoreTotals);
  // The call that found no more totals delivered no record, so the values of PLU 9 are no longer
  // available either.
  EXPECT_LT(link_->get_PLUTotalValue(0, 0, &text), 0);

  int32_t result = 99;
  EXPECT_EQ(link_->RunCommand(38, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  // Asking from 0 again shows that the totals are gone from the scale itself, and not merely that
  // the download had reached its end.
  EXPECT_EQ(link_->ReadNextPLUTotal(0, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, kResultNoMoreTotals);
}

TEST_F(TVelkSMTest, ResultFaultsRefuseTheirRecordTheirNumberOfTimes) {
  // A fault names an operation, optionally a number after the colon, then the result to give, and
  // optionally how often after the asterisk. WritePLU:8=-1 has no count and refuses PLU 8 both
  // times, while PLU 7 passes. ReadNextPLUTotal=-2*1 has no number and applies to one call,
  // whichever PLU it asks for.
  StartSimulator({"--fault", "WritePLU:8=-1", "--fault", "ReadNextPLUTotal=-2*1", "--fault",
                  "RunCommand:38=-7"});
  EXPECT_EQ(Write(8), -1);
  EXPECT_EQ(Write(7), kResultOk);
  EXPECT_EQ(Write(8), -1);
  int32_t next = 0;
  link_->ReadNextPLUTotal(0, kOleTrue, &next);
  EXPECT_EQ(next, kResultReadError);
  // The single fault is used up, so this call reaches the real totals. The database is empty,
  // hence no more totals rather than another read error.
  link_->ReadNextPLUTotal(0, kOleTrue, &next);
  EXPECT_EQ(next, kResultNoMoreTotals);
  int32_t result = 0;
  EXPECT_EQ(link_->RunCommand(38, &result), kSOk);
  EXPECT_EQ(result, -7);
  // Command 39 passes because the fault names 38 alone.
  EXPECT_EQ(link_->RunCommand(39, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
}

TEST_F(TVelkSMTest, TotalStatusFaultMarksEveryValue) {
  TempDir dir;
  StartSimulator({"--fault", "TotalStatus:9=-5", "--fault", "TotalStatus:3=0"}, SeedTotals(dir));
  int32_t next = 0;
  std::u16string text;
  // PLU 3 is given the status 0 although PLU 9 follows it. A caller that trusts the last cell
  // stops here; the test goes on by asking for what comes after 3.
  link_->ReadNextPLUTotal(0, kOleTrue, &next);
  EXPECT_EQ(link_->get_PLUTotalValue(4, 4, &text), 0) << "ends early";
  link_->ReadNextPLUTotal(3, kOleTrue, &next);
  // Any cell would do, since the fault gives the same status to the whole table; this one is
  // neither the first nor the last.
  EXPECT_EQ(link_->get_PLUTotalValue(2, 3, &text), -5);
}

TEST_F(TVelkSMTest, DropFaultBreaksTheLinkAndTheNextCallFailsFast) {
  // Request 1 is the handshake, 2 the first write, 3 is dropped.
  StartSimulator({"--fault", "drop=3"});
  EXPECT_EQ(Write(1), kResultOk);
  int32_t result = 0;
  // The request that breaks the link reports a lost connection, and the one after it reports that
  // there is none. The second answer comes from the link alone, which is why it can be timed
  // below.
  EXPECT_EQ(link_->WritePLU(2, &result), kVelkEConnectionLost);
  EXPECT_EQ(result, kResultConnectionLost);
  auto start = Clock::now();
  EXPECT_EQ(link_->WritePLU(2, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);
  // No wait for an answer: far less than the timeout, with room for a loaded machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(link_->set_Connected(kOleTrue), kSOk) << "only the one request is dropped";
  EXPECT_EQ(Write(2), kResultOk);
}

// Reads sent ahead of writes and between them: each sees the writes sent before it, reads and
// writes are collected each in their own order, and the current record changes only when a
// read is collected.
TEST_F(TVelkSMTest, ReadsAheadSeeTheWritesSentBeforeThem) {
  // The pipeline is a separate interface of the same object. The cast from void* further down is
  // valid only for the interface whose identifier was asked for here, so the two must be changed
  // together.
  void* object = nullptr;
  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline2, &object), kSOk);
  auto* pipeline = static_cast<ITVelkSMPipeline2*>(object);
  int32_t result = 0;
  link_->ClearPLU();
  link_->set_UnitPrice(u"1.00");
  ASSERT_EQ(pipeline->SendReadPLU(7, &result), kSOk);  // before the write: no such PLU
  ASSERT_EQ(pipeline->SendWritePLU(7, &result), kSOk);
  ASSERT_EQ(pipeline->SendReadPLU(7, &result), kSOk);
  // The text is built in a record of its own: the unit price set above is still there when it is
  // checked below, after both the send and this clear.
  link_->ClearText();
  link_->set_Text(u"Fresh");
  ASSERT_EQ(pipeline->SendWriteText(4, &result), kSOk);
  ASSERT_EQ(pipeline->SendReadText(4, &result), kSOk);
  std::u16string text;
  EXPECT_EQ(link_->get_UnitPrice(&text), kSOk);
  EXPECT_EQ(text, u"1.00") << "the record being built stays until a read is collected";
  int32_t number = 0;
  // Writes and reads wait in separate queues. The writes are PLU 7 and text 4, the reads PLU 7,
  // PLU 7 and text 4. So the first write can be collected here although a read was sent before it.
  EXPECT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kSOk);
  EXPECT_EQ(result, kResultNoSuchRecord);
  // Collecting the read that found nothing makes the current record an undelivered one, just as a
  // direct ReadPLU would. The price typed in at the start is lost at this point.
  EXPECT_EQ(link_->get_UnitPrice(&text), kVelkNotDelivered);
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(link_->get_UnitPrice(&text), kSOk);
  EXPECT_EQ(text, u"1.00");
  EXPECT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kSOk);
  EXPECT_EQ(link_->get_Text(&text), kSOk);
  EXPECT_EQ(text, u"Fresh");
  // With both queues empty, collecting reports misuse at once instead of waiting for an answer
  // that is not coming. The link stays connected, as the plain read below shows.
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kEUnexpected);
  EXPECT_EQ(Read(7), kResultOk) << "nothing left in flight";
}

// Chained writes against the simulator: a refusal holds back the rest of its chain, also when
// the link fails behind it, and a chain begun afresh is stored. Requests are counted for the
// drops from the handshake on.
TEST_F(TVelkSMTest, ChainedWritesBehindARefusalChangeNothing) {
  // Inside this test the name hides the fixture's Write helper. `first` marks a write that begins
  // a new chain and so does not depend on those sent before it.
  struct Write {
    int32_t number;
    bool first;
  };
  // One collected write: the link's status and the scale's result. The defaulted comparison lets
  // whole vectors be compared in one expectation.
  struct Collected {
    HRESULT status;
    int32_t result;
    bool operator==(const Collected&) const = default;
  };
  const HRESULT lost = kVelkEConnectionLost;
  const int32_t held = kResultNotApplied;
  // The result of a write that changed nothing because an earlier one in its chain was refused. It
  // comes with a good status: its outcome is known, unlike that of a write whose answer was lost.
  const struct {
    const char* name;
    // Drops count from the handshake as request 1, so write number n of a case is request n + 1.
    // drop=6 hits the fifth write and drop=4 the third.
    std::vector<std::string> faults;
    std::vector<Write> writes;
    // In the second case write 2 is refused and write 5 is dropped without an answer. Write 5
    // still counts as held back with a good status, because it stands in the chain behind the
    // refusal and cannot have been stored. In the third case nothing was refused, so the dropped
    // write 3 is reported as a lost connection.
    std::vector<Collected> collected;
    // The PLUs found on the scale afterwards. In the first case 1 is stored, 2 refused once, 3
    // held back, 4 stored as the start of a new chain, and 2 stored when it is sent again, which
    // gives 1, 2 and 4.
    std::vector<int32_t> stored;
  } cases[] = {
      {"a chain begun afresh after a refusal",
       {"--fault", "WritePLU:2=-1*1"},
       {{1, true}, {2, false}, {3, false}, {4, true}, {2, false}},
       {{0, 0}, {0, -1}, {0, held}, {0, 0}, {0, 0}},
       {1, 2, 4}},
      {"the link lost behind a refusal",
       {"--fault", "WritePLU:2=-1", "--fault", "drop=6"},
       {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}},
       {{0, 0}, {0, -1}, {0, held}, {0, held}, {0, held}},
       {1}},
      {"the link lost before any refusal",
       {"--fault", "drop=4"},
       {{1, true}, {2, false}, {3, false}},
       {{0, 0}, {0, 0}, {lost, kResultConnectionLost}},
       {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartSimulator(c.faults);
    void* object = nullptr;
    ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline3, &object), kSOk);
    auto* pipeline = static_cast<ITVelkSMPipeline3*>(object);
    int32_t result = 0;
    // The whole batch is sent before the first answer is collected. The test therefore cannot stop
    // at the refusal itself, and keeping the later writes from being stored is left to the chain.
    for (const Write& write : c.writes) {
      link_->ClearPLU();
      link_->set_PLUName(u"PLU " + Utf8ToUtf16(std::to_string(write.number)));
      ASSERT_EQ(pipeline->SendWritePLUChained(write.number, ToOleBool(write.first), &result), kSOk);
    }
    std::vector<Collected> collected;
    int32_t number = 0;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const HRESULT status = pipeline->CollectWrite(&number, &result);
      collected.push_back({status, result});
    }
    EXPECT_EQ(collected, c.collected);
    // Two of the cases have lost their connection by now, so each connects again before reading. A
    // link that is still open accepts the call as well.
    ASSERT_EQ(link_->set_Connected(kOleTrue), kSOk);
    std::vector<int32_t> stored;
    // Asks the scale what it holds instead of trusting the collected results. 5 is the highest
    // number that any of the cases writes.
    for (int32_t plu = 1; plu <= 5; ++plu) {
      if (Read(plu) == kResultOk) stored.push_back(plu);
    }
    EXPECT_EQ(stored, c.stored);
  }
}

// A scale of version 3 is greeted in its own version: the pipeline and the totals stream, no
// chained writes.
TEST_F(TVelkSMTest, AScaleOfVersionThreeHasNoChainedWrites) {
  StartSimulator({"--protocol", "3"});
  void* object = nullptr;
  // Which interfaces the link offers depends on the version agreed in the greeting, so callers
  // have to ask after connecting. Offering chained writes here would promise something a version 3
  // scale does not have.
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline3, &object), kENoInterface);
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline2, &object), kSOk);
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
  EXPECT_EQ(Write(1), kResultOk);
}

// The PLUs a totals download gets, one line each, as the report section asks for them: a read
// error is asked again, the end, a value that cannot be read and a link failure end it.
std::vector<std::string> Download(ITVelkSM& link) {
  std::vector<std::string> got;
  int32_t after = 0;
  // The bound ends a download whose fault does not go away. It also cuts off the long ones: with
  // 300 PLUs and no fault the result is 200 lines, up to PLU 200.
  for (int calls = 0; calls < 200; ++calls) {
    int32_t next = 0;
    const HRESULT status = link.ReadNextPLUTotal(after, kOleTrue, &next);
    got.push_back(std::to_string(status) + " " + std::to_string(next));
    if (status < 0 || next == kResultNoMoreTotals) break;
    // `after` stays as it was, so the same PLU is asked for again. A fault of -2 that applies
    // three times adds three lines reading "0 -2" before the PLU itself appears.
    if (next == kResultReadError) continue;
    std::u16string value;
    const HRESULT last = link.get_PLUTotalValue(4, 4, &value);
    link.get_PLUTotalEAN(&value);
    // For PLU 1 with EAN 251 the line becomes "0 1 251 1": link status, PLU, EAN and the status of
    // the last cell. Without an EAN two spaces stand next to each other.
    got.back() += " " + Utf16ToUtf8(value) + " " + std::to_string(last);
    // Besides the end marked by the last cell this stops on a number that does not advance, which
    // would otherwise ask for the same PLUs over and over. Negative results other than a read
    // error are caught here too, as `after` does not drop below 0.
    if (last <= 0 || next <= after) break;
    after = next;
  }
  return got;
}

TEST(TVelkSMTotals, AStreamedDownloadGetsWhatTheCallsGetWhateverTheFaults) {
  TempDir dir;
  std::string seed = R"({"totals": [)";
  for (int plu = 1; plu <= 300; ++plu) {
    // The comma goes in front of each entry but the first, which keeps the list valid JSON. PLU 1
    // gets EAN 251 and PLU 300 gets 25300, so each line of a download can be told from the others.
    seed += std::string(plu > 1 ? "," : "") + R"({"plu": )" + std::to_string(plu) +
            R"(, "ean": "25)" + std::to_string(plu) + R"("})";
  }
  dir.Write("seed.json", seed + "]}");
  const std::string db = dir.File("totals.db");
  ASSERT_EQ(
      RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("seed.json")}, {}, "").status, 0);
  // Each set puts a fault at another point: none, repeated read errors, an unreadable value, an
  // early end, a refusal, and a lost connection late or early. Callers must not be able to tell
  // from the results whether streaming was on.
  for (const std::vector<std::string>& faults : std::vector<std::vector<std::string>>{
           {},
           {"--fault", "ReadNextPLUTotal=-2*1", "--fault", "ReadNextPLUTotal:40=-2*3"},
           {"--fault", "TotalStatus:120=-5"},
           {"--fault", "TotalStatus:77=0"},
           {"--fault", "ReadNextPLUTotal:200=-9"},
           {"--fault", "drop=150"},
           {"--fault", "delay=1", "--fault", "drop=6"}}) {
    SCOPED_TRACE(faults.empty() ? "no fault" : faults.back());
    std::vector<std::string> calls, streamed, asked_many;
    // Call by call; streamed by a scale of this version; by one of version 3 (ReadPLUTotals).
    for (int way = 0; way < 3; ++way) {
      // Each way starts from an unchanged copy, so nothing that one run does to its database can
      // reach the next. The file name is the same each time, hence the overwriting.
      std::filesystem::copy_file(db, dir.File("run.db"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::vector<std::string> args = faults;
      if (way == 2) {
        args.insert(args.end(), {"--protocol", "3"});
        // The greeting of version 4 that it refuses is one request more before the drop.
        for (std::string& arg : args) {
          // Turns "drop=150" into "drop=151" and "drop=6" into "drop=7". Searching backwards from
          // position 0 is a test for the prefix, so other fault arguments stay as they are.
          if (arg.rfind("drop=", 0) == 0)
            arg = "drop=" + std::to_string(std::stoi(arg.substr(5)) + 1);
        }
      }
      std::string error;
      std::unique_ptr<SimulatorProcess> sim;
      error = SimulatorProcess::Start({dir.File("run.db"), args}, &sim).Message();
      ASSERT_NE(sim, nullptr) << error;
      Link link = Connected(sim->port());
      void* object = nullptr;
      ASSERT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
      // The first way leaves streaming off and is the yardstick for the other two.
      if (way > 0) static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue);
      (way == 0 ? calls : way == 1 ? streamed : asked_many) = Download(*link);
      // Shows that the second way really used the stream. If the link quietly fell back to single
      // calls, the comparison below would hold without testing anything.
      if (way == 1 && faults.empty()) {
        EXPECT_TRUE(sim->LogHas("StreamPLUTotals 0 -> "));
      }
      if (way == 2) {
        EXPECT_FALSE(sim->LogHas("StreamPLUTotals", 0));
      }
    }
    // Keeps the comparison from passing on downloads that broke off at once. The shortest is the
    // one with drop=6: the handshake and four calls get through and the fifth fails, which makes
    // five lines.
    EXPECT_GT(calls.size(), 4u);
    EXPECT_EQ(streamed, calls);
    EXPECT_EQ(asked_many, calls);
  }
}

// A simulator whose memory holds the totals of PLUs 1 to 40, kept in `dir`; null when it did
// not come up.
std::unique_ptr<SimulatorProcess> FortyTotals(TempDir& dir) {
  // No entry has an EAN, so the EAN part of each line that Download builds from these totals is
  // empty.
  std::string seed = R"({"totals": [)";
  for (int plu = 1; plu <= 40; ++plu) {
    seed += std::string(plu > 1 ? "," : "") + R"({"plu": )" + std::to_string(plu) + "}";
  }
  dir.Write("seed.json", seed + "]}");
  const std::string db = dir.File("totals.db");
  EXPECT_EQ(
      RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("seed.json")}, {}, "").status, 0);
  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  error = SimulatorProcess::Start({db, {}}, &sim).Message();
  // Recorded with EXPECT because the function returns a value. Callers check the pointer
  // themselves before they ask it for its port.
  EXPECT_NE(sim, nullptr) << error;
  return sim;
}

// A fixed window bounds the PLUs that the scale may stream ahead: no part is larger, and the
// credit is topped up as the parts arrive, so the download goes on to its end.
TEST(TVelkSMTotals, AFixedWindowBoundsEachPartOfTheStream) {
  TempDir dir;
  std::unique_ptr<SimulatorProcess> sim = FortyTotals(dir);
  ASSERT_NE(sim, nullptr);
  Link link = NewLink(sim->port());
  // The reason for NewLink here instead of Connected: the window is in place before the link
  // connects and begins to stream.
  ASSERT_EQ(link->set_Window(5), kSOk);
  ASSERT_EQ(link->set_Connected(kOleTrue), kSOk);
  void* object = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
  static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue);
  const std::vector<std::string> got = Download(*link);
  // One line for each PLU and none besides: no read error was repeated, and the status of PLU 40
  // ended the download without a further call.
  ASSERT_EQ(got.size(), 40u);
  // Read as link status 0, PLU 40, an empty EAN between the two spaces, and 0 from the last cell.
  EXPECT_EQ(got.back(), "0 40  0") << "the last PLU's (4, 4) status ends it";
  link->set_Connected(kOleFalse);
  // The final part starts after PLU 35 and carries 36 to 40. The end is told along with it, not in
  // an empty part of its own.
  ASSERT_TRUE(sim->LogHas("StreamPLUTotals 35 -> 5 PLUs, the end"));
  const std::string log = sim->log();
  size_t parts = 0;
  for (size_t at = log.find("StreamPLUTotals "); at != std::string::npos;
       at = log.find("StreamPLUTotals ", at + 1)) {
    ++parts;
    // The arrow with its spaces is four characters long, so the conversion starts at the count and
    // stops at the blank before "PLUs".
    const size_t arrow = log.find(" -> ", at);
    EXPECT_LE(std::stoi(log.substr(arrow + 4)), 5) << log.substr(at, 40);
  }
  // 40 PLUs in parts of at most 5 need at least 8 parts. Exactly 8 means that each was full, so
  // the limit did not cost extra parts.
  EXPECT_EQ(parts, 8u);
}

// The stream asks for the next PLUs while it hands out those it has: a call that leaves the
// download there, and any other request, first drop what was asked for ahead.
TEST(TVelkSMTotals, WhatWasAskedForAheadIsDroppedBeforeAnyOtherRequest) {
  TempDir dir;
  std::unique_ptr<SimulatorProcess> sim = FortyTotals(dir);
  ASSERT_NE(sim, nullptr);
  Link link = Connected(sim->port());
  void* object = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
  static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue);
  int32_t next = 0;
  ASSERT_EQ(link->ReadNextPLUTotal(0, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, 1);
  int32_t result = 99;
  // PLUs asked for ahead may still be on their way. If they were not taken off the connection
  // first, the command would find one of them where its own answer should be.
  EXPECT_EQ(link->RunCommand(39, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  // Past the first 16, then back to PLU 5: each call still gets what it would alone.
  for (int32_t after = 1; after < 20; ++after) {
    ASSERT_EQ(link->ReadNextPLUTotal(after, kOleTrue, &next), kSOk);
    EXPECT_EQ(next, after + 1);
  }
  // The caller is at PLU 20 and steps back. The answer has to follow from the number given and not
  // from where the stream stands.
  ASSERT_EQ(link->ReadNextPLUTotal(5, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, 6);
  // Totals were loaded for PLU 1 but no PLU record, so the right answer is that there is none.
  // Getting exactly that shows the answer belongs to this request and not to the stream.
  EXPECT_EQ(link->ReadPLU(1, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultNoSuchRecord);
}

// A scale of version 2 refuses the greeting of a later version; the link greets it again in its own
// version, and uses it call by call.
TEST(TVelkSMPeers, AScaleOfVersionTwoIsGreetedAgainInItsOwn) {
  TcpListener listener;
  // Port 0 lets the system choose a free port, which keeps tests that run side by side out of each
  // other's way.
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0).ok());
  std::vector<uint16_t> greeted;
  std::thread scale([&] {
    // Two rounds: the first connection brings the link's own version and is refused, and the
    // second brings version 2 and is accepted. The socket of the first round closes at the end of
    // its pass through the loop.
    for (int connection = 0; connection < 2; ++connection) {
      TcpSocket socket;
      if (!listener.Accept(DeadlineAfter(5000), &socket).ok()) return;
      std::string body, frame;
      protocol::Request hello;
      protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
      protocol::DecodeRequest(body, &hello);
      // Only the scale's thread writes this vector, and the test reads it after the join, so it
      // needs no lock.
      greeted.push_back(hello.version);
      protocol::Answer answer;
      // The scale names its own version even when it refuses.
      answer.version = 2;
      answer.result = hello.version == 2 ? kResultOk : kResultBadVersion;
      protocol::EncodeAnswer(answer, &frame);
      socket.SendAll(frame, DeadlineAfter(5000));
      if (answer.result == kResultOk) {
        // Stays until the link closes.
        protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
      }
    }
  });
  Link link = Connected(listener.port());
  void* object = nullptr;
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kENoInterface);
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline2, &object), kSOk);
  // Closing comes before the join: it ends the read in which the scale is waiting. Otherwise the
  // join would last until that read's five seconds were over.
  link->set_Connected(kOleFalse);
  scale.join();
  // The order matters as well as the content: the newest version is tried first and the older one
  // follows the refusal.
  EXPECT_EQ(greeted, (std::vector<uint16_t>{protocol::kVersion, 2}));
}

TEST_F(TVelkSMTest, DelayFaultWithinAndBeyondTheTimeout) {
  StartSimulator({"--fault", "delay=300"});
  EXPECT_EQ(Write(1), kResultOk) << "300 ms is within the default timeout";
  EXPECT_EQ(link_->set_TimeoutMs(100), kSOk);
  // Connecting again sends a new greeting, and its answer is delayed by 300 ms like all others.
  // With the timeout now at 100 ms it comes too late.
  EXPECT_EQ(link_->set_Connected(kOleTrue), kVelkETimeout) << "the handshake answer is late";
}

// A peer on loopback that accepts one connection and runs `script` on it, while the test lasts.
class FakePeer {
 public:
  explicit FakePeer(std::function<void(TcpSocket&, const std::atomic<bool>&)> script) {
    // Listening starts before the thread does, so the port is known as soon as the constructor
    // returns. A link that connects before the thread reaches Accept waits in the system's queue.
    EXPECT_TRUE(listener_.Listen("127.0.0.1", 0).ok());
    thread_ = std::thread([this, script] {
      TcpSocket socket;
      std::string accept_error;
      // The deadline ends the thread when no link connects, so a test that fails early does not
      // hang in the destructor.
      if (!listener_.Accept(DeadlineAfter(5000), &socket).ok()) return;
      script(socket, stop_);
      // Keeps the socket open after the script has finished, for up to 500 times 10 ms, or 5
      // seconds. The link then meets silence rather than a closed connection, unless the script
      // closed the socket itself.
      for (int i = 0; i < 500 && !stop_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~FakePeer() {
    // The flag goes up before the join, which cuts the waiting loop short. The join itself is
    // required: destroying a running std::thread ends the program, and the thread uses the members
    // declared here.
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }

 private:
  TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reads one request and answers the handshake.
void Greet(TcpSocket& socket, uint16_t version = protocol::kVersion) {
  std::string body, frame;
  protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
  // Operation, sequence and result keep their default values, which the link accepts as a
  // successful greeting. The version decides which interfaces the link offers afterwards.
  protocol::Answer hello;
  hello.version = version;
  protocol::EncodeAnswer(hello, &frame);
  socket.SendAll(frame, DeadlineAfter(5000));
}

// Greets, then answers the next request with `reply` as raw bytes and closes.
std::function<void(TcpSocket&, const std::atomic<bool>&)> AnswerWith(std::string reply) {
  // The reply is captured by value because the script runs on the peer's thread, after this
  // function has returned.
  return [reply](TcpSocket& socket, const std::atomic<bool>&) {
    Greet(socket);
    std::string body;
    protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
    socket.SendAll(reply, DeadlineAfter(5000));
    // Closing right away makes a reply that breaks off count as a lost connection. Were the socket
    // left open, the link would wait for the rest until its timeout.
    socket.Close();
  };
}

// One PLU of a totals answer; `last`: its final value's status says no PLU follows.
protocol::TotalsAnswer StreamedPlu(int32_t plu, bool last = false) {
  protocol::TotalsAnswer one{plu, true, {}};
  one.totals.plu = plu;
  // A status of 1 in each cell marks the values as readable and, in the last cell, announces
  // further PLUs. An end therefore has to be set explicitly.
  for (auto& row : one.totals.status) row.fill(1);
  if (last) one.totals.status[kTotalsRows - 1][kTotalsRows - 1] = 0;
  return one;
}

// A streamed totals answer that contradicts itself or holds more than was asked for would have
// the download write some PLUs and drop the rest, which command 38 then clears.
// A scale of version 3, which answers ReadPLUTotals.
TEST(TVelkSMPeers, ATotalsStreamAnswerThatContradictsItselfIsAProtocolError) {
  const protocol::TotalsAnswer no_more{kResultNoMoreTotals, false, {}};
  struct Case {
    std::string name;
    int32_t window;  // 0: the link sizes it
    std::vector<protocol::TotalsAnswer> parts;
    uint16_t asked;  // the count the link asks for
    HRESULT status;
  };
  // A count of 16 is what the link asks for first when it sizes the window itself; with a window
  // of 2 it asks for 2. In the first two cases the list is shorter than 16, so its order alone is
  // at fault. In the third the order is fine, but three PLUs exceed the two asked for.
  const Case cases[] = {
      {"parts after the last PLU",
       0,
       {StreamedPlu(1), StreamedPlu(2, true), StreamedPlu(3)},
       16,
       kVelkEProtocol},
      {"parts after no more", 0, {StreamedPlu(1), no_more, StreamedPlu(3)}, 16, kVelkEProtocol},
      {"more than a fixed window asks for",
       2,
       {StreamedPlu(1), StreamedPlu(2), StreamedPlu(3, true)},
       2,
       kVelkEProtocol},
      {"ends where it should", 2, {StreamedPlu(1), StreamedPlu(2, true)}, 2, kSOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written by the peer's thread and read by the test, hence atomic. It stays at -1 when no
    // readable request arrived, which matches none of the expected counts.
    std::atomic<int> asked{-1};
    FakePeer peer([&](TcpSocket& socket, const std::atomic<bool>&) {
      Greet(socket, 3);
      std::string body, frame;
      protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
      protocol::Request request;
      if (!protocol::DecodeRequest(body, &request).ok()) return;
      asked = request.count;
      protocol::Answer answer;
      answer.op = protocol::Op::kReadPluTotals;
      // The request's own sequence is returned, so the link cannot reject the answer for its
      // number and the contents of the list decide.
      answer.sequence = request.sequence;
      answer.totals_list = c.parts;
      protocol::EncodeAnswer(answer, &frame);
      socket.SendAll(frame, DeadlineAfter(5000));
    });
    Link link = NewLink(peer.port());
    if (c.window > 0) {
      ASSERT_EQ(link->set_Window(c.window), kSOk);
    }
    ASSERT_EQ(link->set_Connected(kOleTrue), kSOk);
    void* object = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
    static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue);
    int32_t next = 0;
    // The first call already fails although PLU 1 at the head of the list is in order. The whole
    // answer is checked before any PLU is handed out, so the caller does not start on a download
    // that has to be thrown away.
    EXPECT_EQ(link->ReadNextPLUTotal(0, kOleTrue, &next), c.status);
    EXPECT_EQ(next, c.status == kSOk ? 1 : kResultProtocolError);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(TVelkSMPeers, SilentPeerGivesATimeoutWithinTheBound) {
  // The script does nothing and FakePeer keeps the socket open, so the connection is made but the
  // greeting gets no answer.
  FakePeer silent([](TcpSocket&, const std::atomic<bool>&) {});
  Link link = NewLink(silent.port(), 200);
  auto start = Clock::now();
  EXPECT_EQ(link->set_Connected(kOleTrue), kVelkETimeout);
  auto took = Clock::now() - start;
  // The lower bound shows that the link really waited for its 200 ms; the upper one leaves room
  // for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

// Each failed call tells its reason, the calls after a failure that closed the link too.
TEST(TVelkSMPeers, PeerSilentAfterTheHandshakeTimesOutTheOperation) {
  FakePeer peer([](TcpSocket& socket, const std::atomic<bool>&) { Greet(socket); });
  Link link = NewLink(peer.port(), 200);
  KeptDiagnostics diagnostics;
  link->set_Diagnostics(&diagnostics);
  ASSERT_EQ(link->set_Connected(kOleTrue), kSOk);
  int32_t result = 0;
  EXPECT_EQ(link->ReadPLU(1, kOleFalse, &result), kVelkETimeout);
  EXPECT_EQ(result, kResultTimeout);
  std::u16string text;
  // A link failure also leaves the current record undelivered, just as a missing record does.
  EXPECT_EQ(link->get_UnitPrice(&text), kVelkNotDelivered);
  EXPECT_EQ(link->ReadPLU(1, kOleFalse, &result), kVelkENotConnected);
  // Two failed calls give two reasons. The second repeats the first one's cause, so someone who
  // sees just the later message still learns why the connection is gone.
  EXPECT_EQ(diagnostics.reasons,
            (std::vector<std::string>{
                "no answer within 200 ms",
                "the connection was closed by an earlier failure: no answer within 200 ms"}));
}

TEST(TVelkSMPeers, BrokenAndGarbledAnswersAreLinkFailures) {
  // Answers to the first request after the handshake.
  protocol::Answer answer;
  answer.op = protocol::Op::kReadPlu;
  // The first request after the handshake carries sequence 1, so an answer with this number and
  // operation would be accepted. Each variant below spoils one thing.
  answer.sequence = 1;
  answer.delivered = true;
  answer.plu.name[0] = u"@@";
  std::string whole;
  protocol::EncodeAnswer(answer, &whole);
  // The same answer with a name that is no UTF-8: an overlong '/'.
  std::string invalid_text = whole;
  // Two bytes replace two bytes, so the lengths inside the frame stay correct and the text itself
  // is the only thing wrong with it.
  invalid_text.replace(invalid_text.find("@@"), 2, "\xC0\xAF");
  protocol::Answer wrong_op;
  wrong_op.op = protocol::Op::kWritePlu;
  wrong_op.sequence = 1;
  std::string wrong;
  protocol::EncodeAnswer(wrong_op, &wrong);
  // `whole` has been encoded already and keeps sequence 1; this change affects the next encoding
  // alone.
  answer.sequence = 2;
  std::string wrong_sequence;
  protocol::EncodeAnswer(answer, &wrong_sequence);
  // A result that only the link gives, as if the scale knew that the link had failed.
  protocol::Answer link_result;
  link_result.op = protocol::Op::kReadPlu;
  link_result.sequence = 1;
  link_result.result = kResultConnectionLost;
  std::string lying;
  protocol::EncodeAnswer(link_result, &lying);
  struct Case {
    std::string reply;
    HRESULT status;
    int32_t result;
    // The beginning of the expected reason. An empty string matches any reason, for the cases
    // where the wording is left open.
    std::string why_start;
  };
  // The first two replies break off inside the frame and count as a lost connection; the others
  // are protocol errors. Replies with zero bytes are built with an explicit length, because a
  // plain literal would end at its first zero.
  const Case cases[] = {
      {whole.substr(0, whole.size() / 2), kVelkEConnectionLost, kResultConnectionLost, ""},
      {whole.substr(0, 2), kVelkEConnectionLost, kResultConnectionLost, ""},
      {std::string("\x00\x20\x00\x00", 4), kVelkEProtocol, kResultProtocolError, ""},
      {wrong, kVelkEProtocol, kResultProtocolError, "answer to WritePLU instead of ReadPLU"},
      {wrong_sequence, kVelkEProtocol, kResultProtocolError, "answer to request 2 instead of 1"},
      {invalid_text, kVelkEProtocol, kResultProtocolError, "malformed answer: "},
      {std::string("\x00\x00\x00\x01\x7f", 5), kVelkEProtocol, kResultProtocolError, ""},
      {lying, kVelkEProtocol, kResultProtocolError,
       "the scale answered result -102, which only the link gives"},
  };
  for (const Case& c : cases) {
    FakePeer peer(AnswerWith(c.reply));
    Link link = NewLink(peer.port());
    KeptDiagnostics diagnostics;
    link->set_Diagnostics(&diagnostics);
    ASSERT_EQ(link->set_Connected(kOleTrue), kSOk);
    int32_t result = 0;
    EXPECT_EQ(link->ReadPLU(1, kOleFalse, &result), c.status);
    EXPECT_EQ(result, c.result);
    std::u16string text;
    EXPECT_EQ(link->get_PLUName(&text), kVelkNotDelivered);
    // Every link failure closes the connection: the next call fails at once.
    EXPECT_EQ(link->ReadPLU(1, kOleFalse, &result), kVelkENotConnected);
    // One reason from the failed read and one from the call after it. Checked with ASSERT because
    // the next lines index into the list.
    ASSERT_EQ(diagnostics.reasons.size(), 2u);
    EXPECT_FALSE(diagnostics.reasons[0].empty());
    EXPECT_EQ(diagnostics.reasons[0].rfind(c.why_start, 0), 0u) << diagnostics.reasons[0];
  }
}

// A scale that sends one answer twice: the copy must not pass for the answer to the next
// request of the same operation, which would shift every text after it by one.
TEST(TVelkSMPeers, ARepeatedAnswerIsAProtocolError) {
  FakePeer peer([](TcpSocket& socket, const std::atomic<bool>&) {
    Greet(socket);
    std::string body, frame;
    protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
    protocol::Answer text;
    text.op = protocol::Op::kReadText;
    text.sequence = 1;
    text.delivered = true;
    text.text.text = u"first";
    protocol::EncodeAnswer(text, &frame);
    // Both copies go out in one send, so the second is usually waiting before the link asks for
    // text 2. It has the right operation but still sequence 1 where 2 is due, and that difference
    // gives it away.
    socket.SendAll(frame + frame, DeadlineAfter(5000));
    protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
  });
  Link link = Connected(peer.port());
  int32_t result = 0;
  std::u16string text;
  EXPECT_EQ(link->ReadText(1, kOleFalse, &result), kSOk);
  link->get_Text(&text);
  EXPECT_EQ(text, u"first");
  EXPECT_EQ(link->ReadText(2, kOleFalse, &result), kVelkEProtocol);
  EXPECT_EQ(result, kResultProtocolError);
  // The first text must not remain readable after the failure, or a caller could store it as text
  // 2.
  EXPECT_EQ(link->get_Text(&text), kVelkNotDelivered);
}

TEST(TVelkSMPeers, AScaleOfAnotherProtocolVersionIsRefusedWithALineSayingSo) {
  FakePeer peer([](TcpSocket& socket, const std::atomic<bool>&) {
    std::string body, frame;
    protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
    protocol::Answer hello;
    // Version 1 lies below the range the link speaks, so unlike a scale of version 2 this one is
    // not greeted again in its own version.
    hello.version = 1;
    hello.result = kResultBadVersion;
    protocol::EncodeAnswer(hello, &frame);
    socket.SendAll(frame, DeadlineAfter(5000));
    socket.Close();
  });
  Link link = NewLink(peer.port());
  KeptDiagnostics diagnostics;
  link->set_Diagnostics(&diagnostics);
  EXPECT_EQ(link->set_Connected(kOleTrue), kVelkEProtocol);
  // The same sentence is reported twice: as a plain line here, and below as the failure reason
  // with address and port in front, which tells one scale from another.
  EXPECT_EQ(diagnostics.lines,
            std::vector<std::string>{
                "the scale speaks protocol version 1; this link speaks versions 2 to 4"});
  // What the loader's line about the failed connection names.
  EXPECT_EQ(diagnostics.reasons,
            std::vector<std::string>{"127.0.0.1:" + std::to_string(peer.port()) +
                                     ": the scale speaks protocol version 1; this link speaks "
                                     "versions 2 to 4"});
}

// The connection-failure path names a busy scale: its own status, and the reason for the
// loader's line.
TEST(TVelkSMPeers, ABusyScaleFailsTheConnectWithItsOwnStatus) {
  FakePeer peer([](TcpSocket& socket, const std::atomic<bool>&) {
    std::string body, frame;
    protocol::Answer hello;
    hello.result = kResultBusy;
    protocol::EncodeAnswer(hello, &frame);
    // The refusal is sent before the greeting is even read. The link has to accept it as the
    // answer to its greeting and report busy, not a protocol error.
    socket.SendAll(frame, DeadlineAfter(5000));
    protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
  });
  Link link = NewLink(peer.port());
  KeptDiagnostics diagnostics;
  link->set_Diagnostics(&diagnostics);
  EXPECT_EQ(link->set_Connected(kOleTrue), kVelkEBusy);
  EXPECT_EQ(diagnostics.reasons,
            std::vector<std::string>{"127.0.0.1:" + std::to_string(peer.port()) +
                                     ": the scale is busy: every place it serves is taken; try "
                                     "again later"});
  EXPECT_EQ(StatusName(kVelkEBusy), "scale busy");
  int32_t result = 0;
  // A busy refusal leaves no connection behind, so the caller has to connect again before any
  // other call can work.
  EXPECT_EQ(link->RunCommand(38, &result), kVelkENotConnected);
}

TEST(TVelkSMPeers, ConnectFailuresAreQuickAndNegative) {
  TcpListener closed;
  // Listening for a moment yields a port that was free just now. Once the listener is closed
  // nobody answers there, and the attempt is refused at once instead of running into the timeout.
  ASSERT_TRUE(closed.Listen("127.0.0.1", 0).ok());
  const uint16_t port = closed.port();
  closed.Close();
  Link link = NewLink(port);
  auto start = Clock::now();
  EXPECT_EQ(link->set_Connected(kOleTrue), kVelkEUnreachable);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  int32_t result = 0;
  EXPECT_EQ(link->RunCommand(38, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);

  // A name in place of a numeric address ends with the same status, so callers have a single case
  // to handle.
  link->set_IPAddress(u"scale-7");
  EXPECT_EQ(link->set_Connected(kOleTrue), kVelkEUnreachable);
  // Disconnecting a link that has no connection is a success, so callers can do it without keeping
  // track.
  EXPECT_EQ(link->set_Connected(kOleFalse), kSOk);
}

TEST(TVelkSMPeers, TextTooLongForTheWireIsRefusedBeforeSending) {
  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  error = SimulatorProcess::Start({}, &sim).Message();
  ASSERT_NE(sim, nullptr) << error;
  Link link = Connected(sim->port());
  // One character over the limit, the shortest text that has to be refused.
  link->set_Text(std::u16string(kMaxFieldText + 1, u'x'));
  int32_t result = 0;
  // The status blames the argument and the result names the cause. As nothing was sent, the
  // connection stays in step and the shorter text below goes through on it.
  EXPECT_EQ(link->WriteText(1, &result), kEInvalidArg);
  EXPECT_EQ(result, kResultFieldTooLong);
  link->set_Text(u"short");
  EXPECT_EQ(link->WriteText(1, &result), kSOk) << "the link stays open";
  EXPECT_EQ(result, kResultOk);
}

TEST(Factory, CreatesTheLinkForItsIdentifiersOnlyAndTracesItWhenAsked) {
  // A pointer that is not null and is not followed. It makes visible that a failed creation sets
  // the out pointer to null instead of leaving it alone.
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  EXPECT_EQ(CreateInstance(IID_ITVelkSM, IID_ITVelkSM, &link), kClassNotRegistered);
  EXPECT_EQ(link, nullptr);
  link = reinterpret_cast<ITVelkSM*>(1);
  // Here the class is right and the interface is not, which gives a different error from the
  // unknown class above.
  EXPECT_EQ(CreateInstance(CLSID_TVelkSM, LIBID_VelkSM, &link), kENoInterface);
  EXPECT_EQ(link, nullptr);

  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  error = SimulatorProcess::Start({}, &sim).Message();
  ASSERT_NE(sim, nullptr) << error;
  TempDir dir;
  std::string trace = dir.File("trace.txt");
  // Earlier content has to be still there at the end: the trace is added to the file and does not
  // replace it.
  dir.Write("trace.txt", "earlier run\n");
  ASSERT_EQ(CreateInstance(CLSID_TVelkSM, IID_ITVelkSM, &link), kSOk);
  LinkSettings settings;
  settings.port = sim->port();
  HandSettings(*link, settings, nullptr);
  std::ostringstream err;
  // From here on `link` is the tracing wrapper, so the Release at the end goes through it and
  // appears in the trace as well.
  link = TraceLink(link, trace, "our link", Disk(), err);
  int32_t result = 0;
  std::u16string name;
  link->set_IPAddress(u"127.0.0.1");
  link->set_Connected(kOleTrue);
  link->ClearPLU();
  link->set_PLUName(u"Хлеб \"Бородинский\"");
  link->WritePLU(7, &result);
  // PLU 8 was not written, so this read and the name getter after it put a missing record into the
  // trace: result -1, then a failure status with an empty name.
  link->ReadPLU(8, kOleFalse, &result);
  link->get_PLUName(&name);
  link->ReadPLU(7, kOleFalse, &result);
  link->get_PLUName(&name);
  link->set_Connected(kOleFalse);
  link->WritePLU(7, &result);
  link->Release();
  // The figures of the connection as it ends, before its line; the window and the round trip
  // vary with the machine.
  std::string traced = ReadFileBytes(trace);
  const size_t figures = traced.find("# link figures: window ");
  ASSERT_NE(figures, std::string::npos) << traced;
  // One past the line break, so that erasing from `figures` to here removes the line completely
  // and leaves no blank one.
  const size_t end = traced.find('\n', figures) + 1;
  const std::string line = traced.substr(figures, end - figures);
  EXPECT_NE(line.find(" bytes in flight), 0 in flight at most, round trip "), std::string::npos)
      << line;
  // Checks the position before the line is cut out. Once it is gone, the comparison below could no
  // longer tell where it had stood.
  EXPECT_EQ(traced.substr(end).rfind("set_Connected(false) = 0\n", 0), 0u) << traced;
  traced.erase(figures, end - figures);
  // Each line shows the call with its arguments, the status after the equals sign and, where there
  // is one, the out value after the arrow. Quotation marks inside texts are escaped. The write
  // after disconnecting shows both levels: the failure status and the result -100.
  EXPECT_EQ(traced,
            "earlier run\n"
            "# link: our link\n"
            "set_IPAddress(\"127.0.0.1\") = 0\n"
            "set_Connected(true) = 0\n"
            "ClearPLU() = 0\n"
            "set_PLUName(\"Хлеб \\\"Бородинский\\\"\") = 0\n"
            "WritePLU(7) = 0 -> 0\n"
            "ReadPLU(8, false) = 0 -> -1\n"
            "get_PLUName() = -2147220991 -> \"\"\n"
            "ReadPLU(7, false) = 0 -> 0\n"
            "get_PLUName() = 0 -> \"Хлеб \\\"Бородинский\\\"\"\n"
            "set_Connected(false) = 0\n"
            "WritePLU(7) = -2147220976 -> -100\n"
            "Release() = 0\n");
}

TEST(TVelkSMSettings, AreOfferedAndRefuseValuesOutsideTheirRanges) {
  Link link(new TVelkSM());
  void* object = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMSettings, &object), kSOk);
  auto* settings = static_cast<ITVelkSMSettings*>(object);
  EXPECT_EQ(settings->set_Port(0), kEInvalidArg);
  EXPECT_EQ(settings->set_Port(65536), kEInvalidArg);
  EXPECT_EQ(settings->set_TimeoutMs(0), kEInvalidArg);
  EXPECT_EQ(settings->set_Window(1025), kEInvalidArg);
  // The size the link chooses by itself is remembered, to show below that kDefaultWindow brings it
  // back after a fixed value.
  const int32_t sized = link->Window();
  EXPECT_GT(sized, 1024) << "unset, the window is bounded by bytes, not by the count's range";
  EXPECT_EQ(settings->set_Window(64), kSOk);
  EXPECT_EQ(link->Window(), 64);
  EXPECT_EQ(settings->set_Window(kDefaultWindow), kSOk);
  EXPECT_EQ(link->Window(), sized);
  EXPECT_EQ(settings->set_Window(1), kSOk);
  // Unlike the interfaces that depend on the scale's version, this one follows the window setting,
  // and the link here has not been connected at all.
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kENoInterface)
      << "a window of 1 is no pipeline";
  EXPECT_EQ(settings->set_Window(2), kSOk);
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kSOk);
}

// A scale whose stream breaks its rules fails the download with a protocol error.
TEST(TVelkSMPeers, AStreamPartBeyondItsCreditOrPastTheEndIsAProtocolError) {
  protocol::TotalsAnswer more{8, true, {}};
  more.totals.plu = 7;
  // With 1 in each cell the PLU itself announces that more follow, so the only end in these parts
  // is the explicit entry for no more totals.
  for (auto& row : more.totals.status) row.fill(1);
  const protocol::TotalsAnswer end{kResultNoMoreTotals, false, {}};
  struct Case {
    const char* name;
    std::vector<protocol::TotalsAnswer> part;
    const char* reason;
  };
  // The first part has three entries for a credit of two, and the entry for the end counts as one
  // of them. The second part has two and stays within the credit, so its order alone breaks the
  // rules.
  for (const Case& c : std::vector<Case>{
           {"beyond the credit of 2", {more, more, end}, "a part of 3 PLUs with a credit of 2"},
           {"past the end", {end, more}, "PLUs after the end of the download"}}) {
    SCOPED_TRACE(c.name);
    // The case is captured by reference. That works because the peer is joined at the end of each
    // pass, while the list being looped over is still there.
    FakePeer peer([&c](TcpSocket& socket, const std::atomic<bool>&) {
      Greet(socket);
      std::string body, frame;
      protocol::Request request;
      protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
      protocol::DecodeRequest(body, &request);
      protocol::Answer part;
      part.op = protocol::Op::kStreamPluTotals;
      part.sequence = request.sequence;
      part.totals_list = c.part;
      protocol::EncodeAnswer(part, &frame);
      socket.SendAll(frame, DeadlineAfter(5000));
    });
    Link link = NewLink(peer.port());
    KeptDiagnostics diagnostics;
    link->set_Diagnostics(&diagnostics);
    // The window sets the credit that the first reason mentions, so the 2 here and the one in the
    // expected text belong together.
    ASSERT_EQ(link->set_Window(2), kSOk);
    ASSERT_EQ(link->set_Connected(kOleTrue), kSOk);
    void* object = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
    static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue);
    int32_t next = 0;
    EXPECT_EQ(link->ReadNextPLUTotal(0, kOleTrue, &next), kVelkEProtocol);
    EXPECT_EQ(next, kResultProtocolError);
    ASSERT_FALSE(diagnostics.reasons.empty());
    // The last reason is searched for the expected words instead of being compared whole, so
    // wording around them does not matter.
    EXPECT_NE(diagnostics.reasons.back().find(c.reason), std::string::npos)
        << diagnostics.reasons.back();
  }
}

}  // namespace
}  // namespace velk
