/*
 * Checks that comparing a sent record with a held one reports each differing field under a name
 * built from the caller's name for the record.
 */
#include "loader/frame/read_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

TEST(CompareRecords, NamesTheFieldsAsTheCallerNamesTheRecord) {
  const TextRecord sent{u"Milk", 1, 0};
  const TextRecord held{u"Mil", 2, 0};
  std::vector<std::string> bare;
  for (const FieldMismatch& m : CompareText(sent, held, "")) bare.push_back(m.field);
  EXPECT_EQ(bare, (std::vector<std::string>{"text", "font"}));
  std::vector<std::string> named;
  for (const FieldMismatch& m : CompareText(sent, held, "text 3")) named.push_back(m.field);
  EXPECT_EQ(named, (std::vector<std::string>{"text 3", "font of text 3"}));

  ShopNameRecord shop_sent;
  shop_sent.name = {u"A", u"B", u"C"};
  ShopNameRecord shop_held = shop_sent;
  shop_held.name[1] = u"X";
  shop_held.label = 7;
  const std::vector<FieldMismatch> unset_line =
      CompareShopName(shop_sent, shop_held, "shop name line", {true, false, true});
  ASSERT_EQ(unset_line.size(), 1u);
  EXPECT_EQ(DescribeMismatch(unset_line[0]), "shop label: sent 0, read back 7");
  const std::vector<FieldMismatch> every_line =
      CompareShopName(shop_sent, shop_held, "line", {true, true, true});
  ASSERT_EQ(every_line.size(), 2u);
  EXPECT_EQ(DescribeMismatch(every_line[0]), R"(line 2: sent "B", read back "X")");
}

}  // namespace
}  // namespace velk
