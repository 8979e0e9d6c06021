/*
 * Drives a TracingLink over a fake scale and compares the lines it hands to its sink with the
 * exact text expected. The fixture shares one scale, one list of lines and one link within a test:
 * calls go in through the link, the scale's records and fault hook shape the answers, and the
 * lines come back through Trace. The pipeline tests set up what the scale offers before they ask
 * the link for an interface, because the answer depends on the scale at that moment. The formatter
 * tests at the end need no link.
 */
#include "scalelink/tracing_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scalelink/result_codes.h"
#include "scalelink/trace_format.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

class TracingLinkTest : public ::testing::Test {
 protected:
  // The fixture holds the link's first reference. The sink keeps `this`, so the fixture must
  // outlive the link.
  TracingLinkTest()
      : link_(new TracingLink(&scale_,
                              [this](const std::string& line) { lines_.push_back(line); })) {}
  // The last release writes a line through the sink, so it has to run here, while lines_ and
  // scale_ still exist.
  ~TracingLinkTest() override { link_->Release(); }

  // The lines written by `call`, which runs on the traced link.
  std::vector<std::string> Trace(const std::function<void(ITVelkSM*)>& call) {
    // Drops the lines of set-up calls that a test made on link_ directly.
    lines_.clear();
    call(link_);
    return lines_;
  }

  FakeScale scale_;
  std::vector<std::string> lines_;
  ITVelkSM* link_;
};

TEST_F(TracingLinkTest, WritesOneLinePerCallInTheDocumentedForm) {
  scale_.plus[7].name[0] = u"Bread";
  // The one filled cell carries status 1, so its getter's line shows a status other than 0.
  scale_.totals[5].plu = 5;
  scale_.totals[5].values[4][4] = u"9.90";
  scale_.totals[5].status[4][4] = 1;
  // No expected line contains 99, so a result that a call left unset would show up.
  int32_t result = 99;
  std::u16string text;
  TOLEBOOL flag = 0;
  LabelLayout layout{};
  // Two values and then zeros: 788 - 2 = 786, hence "1,-2,0*786" in the lines below.
  layout[0] = 1;
  layout[1] = -2;

  struct Case {
    std::function<void(ITVelkSM*)> call;
    std::string line;
  };
  // The cases run in this order on one link and build on each other: ReadPLU(7) needs the record
  // WritePLU(7) stored, and ReadLabelFormat the layout written just before. Only kOleTrue is
  // written as "true"; another nonzero flag, such as 1, keeps its number.
  const std::vector<Case> cases = {
      {[](ITVelkSM* l) { l->set_IPAddress(u"127.0.0.1"); }, R"(set_IPAddress("127.0.0.1") = 0)"},
      {[](ITVelkSM* l) { l->set_Connected(kOleTrue); }, "set_Connected(true) = 0"},
      {[](ITVelkSM* l) { l->set_PLUName(u"Bread"); }, R"(set_PLUName("Bread") = 0)"},
      {[&](ITVelkSM* l) { l->WritePLU(7, &result); }, "WritePLU(7) = 0 -> 0"},
      {[&](ITVelkSM* l) { l->ReadPLU(7, kOleFalse, &result); }, "ReadPLU(7, false) = 0 -> 0"},
      {[&](ITVelkSM* l) { l->get_PLUName(&text); }, R"(get_PLUName() = 0 -> "Bread")"},
      {[&](ITVelkSM* l) { l->get_Weighed(&flag); }, "get_Weighed() = 0 -> false"},
      {[](ITVelkSM* l) { l->set_Weighed(kOleTrue); }, "set_Weighed(true) = 0"},
      {[](ITVelkSM* l) { l->set_Weighed(1); }, "set_Weighed(1) = 0"},
      {[](ITVelkSM* l) { l->set_Font(7); }, "set_Font(7) = 0"},
      {[](ITVelkSM* l) { l->ClearPLU(); }, "ClearPLU() = 0"},
      {[&](ITVelkSM* l) { l->ReadPLU(8, kOleFalse, &result); }, "ReadPLU(8, false) = 0 -> -1"},
      {[&](ITVelkSM* l) { l->WriteLabelFormat(12, layout, &result); },
       "WriteLabelFormat(12, [788:1,-2,0*786]) = 0 -> 0"},
      {[&](ITVelkSM* l) { l->ReadLabelFormat(12, &layout, kOleFalse, &result); },
       "ReadLabelFormat(12, false) = 0 -> 0, [788:1,-2,0*786]"},
      {[&](ITVelkSM* l) { l->ReadNextPLUTotal(0, kOleTrue, &result); },
       "ReadNextPLUTotal(0, true) = 0 -> 5"},
      {[&](ITVelkSM* l) { l->get_PLUTotalValue(4, 4, &text); },
       R"(get_PLUTotalValue(4, 4) = 1 -> "9.90")"},
      {[&](ITVelkSM* l) { l->ReadNextPLUTotal(5, kOleTrue, &result); },
       "ReadNextPLUTotal(5, true) = 0 -> -3"},
      {[&](ITVelkSM* l) { l->RunCommand(38, &result); }, "RunCommand(38) = 0 -> 0"},
      {[](ITVelkSM* l) { l->get_PLUTotalEAN(nullptr); }, "get_PLUTotalEAN() = -2147467261 -> null"},
  };
  // Comparing with a list of one also fails a call that writes no line or two.
  for (const Case& c : cases) {
    EXPECT_EQ(Trace(c.call), std::vector<std::string>{c.line});
  }
}

TEST_F(TracingLinkTest, GetterOfAnUndeliveredRecordShowsItsFailure) {
  int32_t next = 0;
  link_->ReadNextPLUTotal(0, kOleTrue, &next);
  // The old text must not appear in the line: a getter that fails is expected to show an empty
  // value.
  std::u16string text = u"left over";
  EXPECT_EQ(Trace([&](ITVelkSM* l) { l->get_PLUTotalMG(&text); }),
            std::vector<std::string>{R"(get_PLUTotalMG() = -2147220991 -> "")"});
}

TEST_F(TracingLinkTest, ForwardsArgumentsAndResultsUnchanged) {
  link_->set_PLUName(u"Хлеб");
  int32_t result = 1;
  EXPECT_EQ(link_->WritePLU(3, &result), kSOk);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(scale_.plus.at(3).name[0], u"Хлеб");
  // Only WritePLU gets the result -7. The status stays 0, so the line keeps the two apart: "= 0 ->
  // -7".
  scale_.fault = [](std::string_view op, int32_t) -> std::optional<int32_t> {
    if (op == "WritePLU") return -7;
    return std::nullopt;
  };
  EXPECT_EQ(Trace([&](ITVelkSM* l) { l->WritePLU(3, &result); }),
            std::vector<std::string>{"WritePLU(3) = 0 -> -7"});
  EXPECT_EQ(result, -7);
}

// A pipelined write has its WritePLU line when it is collected; one that could not be sent has
// its line after those of the writes sent before it. A link without a pipeline has none here.
TEST_F(TracingLinkTest, PipelinedWritesHaveTheirLinesInTheOrderSent) {
  // Starts out non-null, so the check below proves that a refusal clears it.
  void* pipeline = &scale_;
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline, &pipeline), kENoInterface);
  EXPECT_EQ(pipeline, nullptr);
  scale_.pipeline_window = 4;
  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline, &pipeline), kSOk);
  // The cast must name the interface that was asked for: the link has several bases, and the void
  // pointer holds the address of that one.
  auto* writes = static_cast<ITVelkSMPipeline*>(pipeline);
  EXPECT_EQ(writes->Window(), 4);
  scale_.fault = [](std::string_view, int32_t number) -> std::optional<int32_t> {
    if (number == 9) return kResultConnectionLost;
    return std::nullopt;
  };
  EXPECT_EQ(Trace([&](ITVelkSM*) {
              int32_t result = 0;
              int32_t number = 0;
              for (int32_t plu : {7, 8, 9}) EXPECT_EQ(writes->SendWritePLU(plu, &result), kSOk);
              // Writes 7, 8 and 9 are already in flight, so only the send of 10 fails. Its line
              // waits until those three are collected.
              scale_.link_broken = true;
              EXPECT_LT(writes->SendWritePLU(10, &result), 0);
              for (int32_t plu : {7, 8, 9}) {
                writes->CollectWrite(&number, &result);
                EXPECT_EQ(number, plu);
              }
              // Write 10 never went into flight, so a fourth collect finds nothing and adds no
              // line.
              EXPECT_EQ(writes->CollectWrite(&number, &result), kEUnexpected);
            }),
            (std::vector<std::string>{"WritePLU(7) = 0 -> 0", "WritePLU(8) = 0 -> 0",
                                      "WritePLU(9) = -2147220974 -> -102",
                                      "WritePLU(10) = -2147220974 -> -102"}));
}

// Reads ahead have their ReadPLU line when collected, after the writes collected before them;
// an inner link with the first pipeline interface alone is traced through that one.
TEST_F(TracingLinkTest, ReadsAheadHaveTheirLinesWhenCollected) {
  scale_.pipeline_window = 4;
  scale_.plus[7].name[0] = u"Bread";
  void* object = nullptr;
  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline2, &object), kSOk);
  auto* pipeline = static_cast<ITVelkSMPipeline2*>(object);
  EXPECT_EQ(Trace([&](ITVelkSM* link) {
              int32_t result = 0;
              int32_t number = 0;
              // Sent before the write but collected after it, so its line comes second.
              pipeline->SendReadPLU(7, &result);
              pipeline->SendWritePLU(8, &result);
              pipeline->CollectWrite(&number, &result);
              pipeline->CollectRead(&number, &result);
              std::u16string name;
              link->get_PLUName(&name);
            }),
            (std::vector<std::string>{"WritePLU(8) = 0 -> 0", "ReadPLU(7, false) = 0 -> 0",
                                      "get_PLUName() = 0 -> \"Bread\""}));
}

// A chained write has the line of WritePLU; one that its chain held back has none, and neither
// has the chained-write interface a link whose inner link lacks it.
TEST_F(TracingLinkTest, ChainedWritesHaveTheLinesOfTheWritesTheScaleWasLeftToDo) {
  scale_.pipeline_window = 4;
  void* object = nullptr;
  // A window of 4 is not enough for this interface; the scale must offer chained writes too.
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline3, &object), kENoInterface);
  scale_.chained_writes = true;
  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline3, &object), kSOk);
  auto* pipeline = static_cast<ITVelkSMPipeline3*>(object);
  scale_.fault = [](std::string_view, int32_t number) -> std::optional<int32_t> {
    if (number == 8) return kResultScaleFailure;
    return std::nullopt;
  };
  EXPECT_EQ(Trace([&](ITVelkSM*) {
              int32_t result = 0;
              int32_t number = 0;
              // 7 opens the chain, 8 is refused with -5, and 9 is held back behind it. 10 is
              // outside the chain and is still written.
              pipeline->SendWritePLUChained(7, kOleTrue, &result);
              pipeline->SendWritePLUChained(8, kOleFalse, &result);
              pipeline->SendWritePLUChained(9, kOleFalse, &result);
              pipeline->SendWritePLU(10, &result);
              // Four collects for three lines: the write held back must be collected as well.
              for (int i = 0; i < 4; ++i) pipeline->CollectWrite(&number, &result);
            }),
            (std::vector<std::string>{"WritePLU(7) = 0 -> 0", "WritePLU(8) = 0 -> -5",
                                      "WritePLU(10) = 0 -> 0"}));
}

// A link whose pipeline is only the first interface.
class FirstPipelineOnly : public FakeScale {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    // Every other interface is refused, so the link has to work through the first one alone.
    if (iid == IID_ITVelkSMPipeline) return FakeScale::QueryInterface(iid, object);
    *object = nullptr;
    return kENoInterface;
  }
};

TEST(TracingLinkPipeline, AnInnerLinkWithTheFirstInterfaceAloneKeepsItsWritesInFlight) {
  FirstPipelineOnly scale;
  scale.pipeline_window = 4;
  std::vector<std::string> lines;
  ITVelkSM* link = new TracingLink(&scale, [&](const std::string& line) { lines.push_back(line); });
  void* object = nullptr;
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline2, &object), kENoInterface);
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kSOk);
  auto* writes = static_cast<ITVelkSMPipeline*>(object);
  int32_t result = 0;
  int32_t number = 0;
  EXPECT_EQ(writes->SendWritePLU(3, &result), kSOk);
  EXPECT_EQ(writes->CollectWrite(&number, &result), kSOk);
  EXPECT_EQ(lines, std::vector<std::string>{"WritePLU(3) = 0 -> 0"});
  // Adds its own line to `lines`, so it comes after the comparison.
  link->Release();
}

TEST(TracingLinkRelease, LastReleaseReleasesTheInnerLinkOnce) {
  FakeScale scale;
  std::vector<std::string> lines;
  auto* link = new TracingLink(&scale, [&](const std::string& line) { lines.push_back(line); });
  // The link deletes itself here; `link` must not be used afterwards.
  EXPECT_EQ(link->Release(), 0u);
  EXPECT_EQ(scale.releases, 1);
  EXPECT_EQ(lines, std::vector<std::string>{"Release() = 0"});
}

TEST(TraceFormat, TextIsJsonEscapedUtf8) {
  EXPECT_EQ(TraceText(u""), R"("")");
  EXPECT_EQ(TraceText(u"Хлеб 1,20"), "\"Хлеб 1,20\"");
  EXPECT_EQ(TraceText(u"a\"b\\c"), R"("a\"b\\c")");
  // Return, line feed and tab have short escapes; other control characters take four hex digits.
  EXPECT_EQ(TraceText(u"\r\n\t\x01\x1f"), R"("\r\n\t\u0001\u001f")");
}

TEST(TraceFormat, LayoutRunsAreCompressed) {
  LabelLayout layout{};
  EXPECT_EQ(TraceLayout(layout), "[788:0*788]");
  // The last of 788 places, so 787 zeros form the run and the single 5 has no count.
  layout[787] = 5;
  EXPECT_EQ(TraceLayout(layout), "[788:0*787,5]");
  // 0, 1, 0, 1 and so on: no two neighbours are equal, so no run forms and all 788 values are
  // written out.
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<int32_t>(i % 2);
  std::string expected = "[788:0";
  for (size_t i = 1; i < layout.size(); ++i) expected += "," + std::to_string(i % 2);
  EXPECT_EQ(TraceLayout(layout), expected + "]");
}

}  // namespace
}  // namespace velk
