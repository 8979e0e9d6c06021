#include "loader/run/preview_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

PluRecord Plu(const std::u16string& price) {
  PluRecord record;
  record.name[0] = u"Bread";
  record.unit_price = price;
  return record;
}

// Sets `record` on the link and writes it, as a section would.
void Write(ITVelkSM& link, int32_t number, const PluRecord& record) {
  link.ClearPLU();
  link.set_LineNumber(1);
  link.set_PLUName(record.name[0]);
  link.set_UnitPrice(record.unit_price);
  int32_t result = -1;
  ASSERT_EQ(link.WritePLU(number, &result), kSOk);
  EXPECT_EQ(result, 0);
}

// Each record the run writes is compared once, as its last write leaves it, with what the
// scale holds; the scale gets nothing, and a later read of the run sees the earlier write.
TEST(PreviewLinkTest, ComparesEachRecordAsTheRunWouldLeaveItAndSendsNothing) {
  for (const int32_t window : {0, 4}) {
    SCOPED_TRACE(window);
    FakeScale scale;
    scale.pipeline_window = window;
    for (int32_t n = 1; n <= 12; ++n) scale.plus[n] = Plu(u"1.00");
    const ScaleMemory before = scale;
    LinkedScale held(scale);
    PreviewLink link(held);
    link.set_section("PLUData");
    for (int32_t n = 1; n <= 12; ++n) Write(link, n, Plu(n == 5 ? u"2.00" : u"1.00"));
    Write(link, 20, Plu(u"3.00"));
    link.set_section("Ingredient");
    int32_t result = -1;
    ASSERT_EQ(link.ReadPLU(5, kOleFalse, &result), kSOk);
    std::u16string price;
    link.get_UnitPrice(&price);
    EXPECT_EQ(price, u"2.00");
    Write(link, 5, Plu(u"2.50"));

    const std::vector<PreviewedWrite> writes = link.Compare();
    ASSERT_EQ(writes.size(), 13u);
    EXPECT_EQ(DescribeWrite(writes[0]), "PLUData: PLU 1 unchanged");
    EXPECT_EQ(DescribeWrite(writes[4]),
              "PLUData, Ingredient: PLU 5 changed: unit price \"1.00\" -> \"2.50\"");
    EXPECT_EQ(DescribeWrite(writes[12]), "PLUData: PLU 20 new");
    EXPECT_EQ(static_cast<const ScaleMemory&>(scale).plus, before.plus);
    EXPECT_EQ(scale.commands, before.commands);
    // The scale's records are read ahead through its pipeline when it has one.
    EXPECT_EQ(scale.most_in_flight > 1, window > 1) << scale.most_in_flight;
  }
}

TEST(PreviewLinkTest, ARecordTheScaleCannotGiveIsUnknown) {
  FakeScale scale;
  scale.fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    if (op == "ReadPLU" && number == 7) return -5;
    return std::nullopt;
  };
  LinkedScale held(scale);
  PreviewLink link(held);
  link.set_section("PLUData");
  Write(link, 7, Plu(u"1.00"));
  const std::vector<PreviewedWrite> writes = link.Compare();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(DescribeWrite(writes[0]),
            "PLUData: PLU 7 unknown: the scale's record could not be read (status 0x00000000, "
            "result -5: scale failure)");
  int32_t result = 0;
  EXPECT_EQ(link.RunCommand(38, &result), kEUnexpected);
  EXPECT_TRUE(scale.commands.empty());
}

}  // namespace
}  // namespace velk
