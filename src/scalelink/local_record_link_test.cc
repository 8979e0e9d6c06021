/*
 * Exercises the in-memory records through a fake scale whose maps of PLUs, texts, shop names and
 * totals can be filled beforehand or looked at afterwards. Writes show which fonts reached a
 * record, and reads bring records in or fail for want of one. Getter and setter statuses are
 * checked by sign where the exact code does not matter.
 */
#include "scalelink/local_record_link.h"

#include <gtest/gtest.h>

#include "scalelink/result_codes.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

TEST(LocalRecordLinkTest, FontGoesToTheNextTextSetterOfTheSelectedLine) {
  FakeScale link;
  link.ClearPLU();
  link.set_Font(7);
  link.set_PLUName(u"Bread");
  link.set_Font(7);  // followed by no text setter: changes nothing
  link.set_UnitPrice(u"1.20");
  link.set_LineNumber(2);
  // Replaces the 7 still waiting, as setting the price did not use it up.
  link.set_Font(3);
  link.set_Ingredient(u"Salt");
  int32_t result = 0;
  // The fonts are checked in the record the scale received, not through get_Font.
  link.WritePLU(7, &result);
  const PluRecord& plu = link.plus.at(7);
  EXPECT_EQ(plu.name[0], u"Bread");
  EXPECT_EQ(plu.name_font, (std::array<int32_t, 3>{7, 0, 0}));
  EXPECT_EQ(plu.ingredient[1], u"Salt");
  EXPECT_EQ(plu.ingredient_font[1], 3);
  EXPECT_EQ(plu.ingredient_font[0], 0);
}

TEST(LocalRecordLinkTest, GetFontAnswersForTheFieldAddressedLast) {
  FakeScale link;
  // Three different fonts, so that an answer for the wrong line shows.
  link.shop_names[1] = ShopNameRecord{{u"A", u"B", u""}, {1, 2, 3}, 9};
  link.texts[4] = TextRecord{u"Fresh", 5, 0};
  int32_t result = 0;
  int32_t font = 0;
  link.ClearText();
  link.ReadText(4, kOleFalse, &result);
  std::u16string text;
  EXPECT_EQ(link.get_Text(&text), kSOk);
  EXPECT_EQ(text, u"Fresh");
  EXPECT_EQ(link.get_Font(&font), kSOk);
  EXPECT_EQ(font, 5);

  link.ClearShopName();
  link.ReadShopName(1, kOleFalse, &result);
  link.set_LineNumber(2);
  link.get_ShopName(&text);
  EXPECT_EQ(text, u"B");
  link.get_Font(&font);
  EXPECT_EQ(font, 2);
}

TEST(LocalRecordLinkTest, GettersFailUntilTheScaleDeliversOrTheRecordIsCleared) {
  FakeScale link;
  // Starting values other than empty and 0 prove that a failing getter overwrites them.
  std::u16string text = u"old";
  int32_t value = 5;
  int32_t result = 0;
  link.ReadPLU(42, kOleFalse, &result);  // the scale holds no PLU 42
  EXPECT_EQ(result, kResultNoSuchRecord);
  EXPECT_LT(link.get_PLUName(&text), 0);
  EXPECT_EQ(text, u"");
  EXPECT_LT(link.get_LabelFormat1(&value), 0);
  EXPECT_EQ(value, 0);
  link.ClearPLU();
  EXPECT_EQ(link.get_PLUName(&text), kSOk);

  // Totals are undelivered until the first successful read.
  EXPECT_LT(link.get_PLUTotalEAN(&text), 0);
  // Row and column are valid here, so the failure comes from the missing totals alone.
  EXPECT_LT(link.get_PLUTotalValue(0, 0, &text), 0);
  EXPECT_LT(link.set_LineNumber(0), 0);
  EXPECT_LT(link.get_PLUName(&text), 0);  // line 0 is outside the name
}

TEST(LocalRecordLinkTest, TotalValueStatusesComeFromTheRecord) {
  FakeScale link;
  TotalsRecord totals;
  totals.plu = 3;
  // The last valid row and column; row 5 below is the first one refused.
  totals.values[4][4] = u"9.99";
  totals.status[4][4] = 1;
  totals.status[0][1] = -7;
  link.totals[3] = totals;
  int32_t next = 0;
  link.ReadNextPLUTotal(0, kOleTrue, &next);
  EXPECT_EQ(next, 3);
  std::u16string value;
  // A positive status from the record comes back as it is, together with the text.
  EXPECT_EQ(link.get_PLUTotalValue(4, 4, &value), 1);
  EXPECT_EQ(value, u"9.99");
  EXPECT_EQ(link.get_PLUTotalValue(0, 1, &value), -7);
  EXPECT_LT(link.get_PLUTotalValue(5, 0, &value), 0);
  // No totals follow PLU 3, and the answer expected for that is -3.
  link.ReadNextPLUTotal(3, kOleTrue, &next);
  EXPECT_EQ(next, -3);
}

}  // namespace
}  // namespace velk
