/*
 * Checks the key table from two sides: that the elements together cover the record's two runs and
 * nothing else, and that names, width counts and a few chosen keys have the values written out
 * here.
 */
#include "loader/print_label/print_format_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {
namespace {

// Every record index is covered by at most one key; the covered indexes are exactly 5-286 and
// 317-772.
TEST(PrintFormatKeysTest, ElementsFillTheTwoRunsAndLeaveTheGaps) {
  std::array<int, kLabelLayoutSize> owners{};
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    for (int i = key.first_index; i < key.first_index + key.width; ++i) {
      // Fatal, unlike the check below, because owners[i] past the end of the array would be
      // undefined behaviour.
      ASSERT_LT(i, kLabelLayoutSize) << key.name;
      EXPECT_EQ(owners[i], 0) << key.name << " overlaps at " << i;
      ++owners[i];
    }
  }
  for (int i = 0; i < kLabelLayoutSize; ++i) {
    const bool covered = (i >= 5 && i <= 286) || (i >= 317 && i <= 772);
    EXPECT_EQ(owners[i], covered ? 1 : 0) << "index " << i;
  }
}

TEST(PrintFormatKeysTest, NamesWidthsAndPlacesOfLandmarkKeys) {
  const auto keys = PrintFormatKeys();
  std::set<std::string_view> names;
  std::map<int, int> widths;
  for (const PrintFormatKey& key : keys) {
    // insert gives false for a name already present, so a duplicate key fails here.
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    ++widths[key.width];
  }
  // 57 + 38 + 26 + 3 = 124 keys, and their widths add up to 738 integers: 282 in the first run and
  // 456 in the second.
  EXPECT_EQ(widths, (std::map<int, int>{{5, 57}, {6, 38}, {7, 26}, {9, 1}, {13, 1}, {21, 1}}));

  struct Landmark {
    size_t order;
    std::string_view name;
    int width;
    int first_index;
  };
  for (const Landmark& l :
       {Landmark{1, "No", 5, 5}, Landmark{8, "CommodityName", 9, 40},
        Landmark{13, "ShopName", 7, 70}, Landmark{20, "Ingredients", 21, 108},
        Landmark{21, "SpecialMessage", 13, 129}, Landmark{36, "ClerkCode1", 5, 222},
        Landmark{46, "Image9", 6, 281}, Landmark{47, "TotalPluNo", 5, 317},
        Landmark{56, "ClerkCode2", 5, 363}, Landmark{67, "Text0", 7, 428},
        Landmark{99, "Quantity2", 5, 635}, Landmark{124, "StorageTemperature", 5, 768}}) {
    // order counts keys from 1, so TotalPluNo, the 47th, is keys[46].
    const PrintFormatKey& key = keys[l.order - 1];
    EXPECT_EQ(key.name, l.name) << l.order;
    EXPECT_EQ(key.width, l.width) << l.name;
    EXPECT_EQ(key.first_index, l.first_index) << l.name;
  }
}

}  // namespace
}  // namespace velk
