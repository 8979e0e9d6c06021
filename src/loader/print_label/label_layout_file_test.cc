/*
 * Exercises the [PrintFormat] section of a label file, which is loaded into and stored from a flat
 * record of int32 values. One test hands text straight to the element parser; the others write a
 * file in a scratch folder, load it or store into it, and compare the record or the file's exact
 * bytes. Where an element sits in the record is looked up by key name in the PrintFormatKeys
 * table, while the head of the record, indices 0 to 4, is checked by number. Loading takes the
 * label number from its caller, so tests can tell it apart from what the file says.
 */
#include "loader/print_label/label_layout_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "loader/print_label/print_format_keys.h"
#include "testing/platform/scratch_folder.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// An unknown name is recorded as a failure without stopping the test, and the first key is
// returned so that the caller still has a valid reference to go on with.
const PrintFormatKey& KeyNamed(std::string_view name) {
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    if (key.name == name) return key;
  }
  ADD_FAILURE() << "no key " << name;
  return PrintFormatKeys()[0];
}

// Copies the half-open range from first_index to first_index + width, so the result is as long as
// the key is wide: 5 for Price, 21 for Ingredients.
std::vector<int32_t> Element(const LabelLayout& layout, std::string_view name) {
  const PrintFormatKey& key = KeyNamed(name);
  return {layout.begin() + key.first_index, layout.begin() + key.first_index + key.width};
}

TEST(ParseElementIntegersTest, IntegerAndCommaRules) {
  struct Case {
    std::string text;
    std::vector<int32_t> values;  // what was read, out of 5
  };
  // Blanks are skipped before an integer but end the reading after one, so "1 ,2,3" gives only 1.
  // A leading 0 means octal and 0x hexadecimal: "010,0x10,08,1,1" gives 8 and 16, then 08 yields 0
  // and stops at the digit 8, leaving the two 1s unread. Out-of-range values clamp to the nearest
  // bound instead of wrapping, so 0xFFFFFFFF is kMax, not -1.
  const Case cases[] = {
      {"1,2,3,4,5", {1, 2, 3, 4, 5}},
      {"5,7", {5, 7}},
      {"1,2,3,4,5,6", {1, 2, 3, 4, 5}},
      {"  -1,\t+2, -3,0,-0", {-1, 2, -3, 0, 0}},
      {"1 ,2,3", {1}},
      {"1,,3", {1}},
      {"1,2,", {1, 2}},
      {"010,0x10,08,1,1", {8, 16, 0}},
      {"0X1a,-0x1A,0xFFFFFFFF", {26, -26, kMax}},
      {"0x,5", {0}},
      {"0xg", {0}},
      {"07,5", {7, 5}},
      {"12abc,3", {12}},
      {"2147483647,-2147483648,2147483648,-2147483649,99999999999999999999",
       {kMax, kMin, kMax, kMin, kMax}},
      {"- 1", {}},
      {"+", {}},
      {"abc", {}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    // The 42s show that slots past the returned count keep what the caller had in them; filling
    // them with zeros is not the parser's job.
    std::vector<int32_t> values(5, 42);
    const size_t read = ParseElementIntegers(c.text, values);
    // The counts must agree before the loop, which indexes c.values up to `read`.
    ASSERT_EQ(read, c.values.size()) << '"' << c.text << '"';
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i], i < read ? c.values[i] : 42) << '"' << c.text << "\" at " << i;
    }
  }
}

// WriteLabelLayout into the file at `path`, saved at once.
bool Store(const std::string& path, const LabelLayout& layout, std::string* error) {
  ProfileEditor editor(Disk(), path);
  WriteLabelLayout(editor, layout);
  *error = editor.Save().Message();
  // An empty message is how Save reports success.
  return error->empty();
}

class LabelLayoutFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("Label.lbl"); }
  void WriteFile(std::string_view bytes) { dir_.Write("Label.lbl", bytes); }
  // Clears bad_key_ first, so that a key reported by an earlier load in the same test cannot pass
  // for this one's. `label` ends up in layout[0].
  bool Load(LabelLayout* layout, int32_t label = 7) {
    bad_key_ = "";
    return LoadLabelLayout(Disk(), Path(), label, layout, &bad_key_);
  }

  TempDir dir_;
  std::string_view bad_key_;
};

TEST_F(LabelLayoutFileTest, LoadsPriceValues) {
  struct Case {
    std::string line;  // the Price line, if any
    std::vector<int32_t> price;
  };
  const Case cases[] = {
      {"Price=5,7", {5, 7, 0, 0, 0}},
      {"Price=1,2,3,4,5,6", {1, 2, 3, 4, 5}},
      {"Price=1, 2,3,4,5", {1, 2, 3, 4, 5}},
      {"Price=1 ,2,3,4,5", {1, 0, 0, 0, 0}},
      {"Price=010,0x10,08,1,1", {8, 16, 0, 0, 0}},
      {"Price=-5,-2147483648,0,-1,2147483647", {-5, kMin, 0, -1, kMax}},
      {"Price=", {0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WriteFile("[PrintFormat]\r\n" + c.line + "\r\nWeight=3,3,3,3,3\r\n");
    LabelLayout layout;
    // Filling with 99 proves that the loader itself writes the zeros: "Price=5,7" must give
    // 5,7,0,0,0, not 5,7,99,99,99.
    layout.fill(99);
    EXPECT_TRUE(Load(&layout)) << c.line;
    EXPECT_EQ(Element(layout, "Price"), c.price) << c.line;
    // Weight comes after Price in the file, so its 3s show that a short, overlong or empty Price
    // does not stop the load.
    EXPECT_EQ(Element(layout, "Weight"), (std::vector<int32_t>{3, 3, 3, 3, 3})) << c.line;
  }
  EXPECT_EQ(bad_key_, "");
}

// A value without any leading integer fails the load, unlike the empty "Price=" above, which
// counts as zeros. Keys before the bad one keep their values; those after it stay 0 although the
// file gives 3s and 4s for them.
TEST_F(LabelLayoutFileTest, UnreadablePriceStopsLoadingAtPrice) {
  WriteFile(
      "[PrintFormat]\r\nNo=1,1,1,1,1\r\nPrice=abc\r\nWeight=3,3,3,3,3\r\n"
      "StorageTemperature=4,4,4,4,4\r\n");
  LabelLayout layout;
  EXPECT_FALSE(Load(&layout));
  EXPECT_EQ(bad_key_, "Price");
  EXPECT_EQ(Element(layout, "No"), (std::vector<int32_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(Element(layout, "Weight"), (std::vector<int32_t>(5, 0)));
  EXPECT_EQ(Element(layout, "StorageTemperature"), (std::vector<int32_t>(5, 0)));
}

TEST_F(LabelLayoutFileTest, HeadOfTheRecord) {
  WriteFile("[Scale]\r\nNumberLabel=3\r\n[PrintFormat]\r\nStatus=5\r\n");
  LabelLayout layout;
  layout.fill(99);
  ASSERT_TRUE(Load(&layout, 12));
  // The label number is the argument 12, not the file's NumberLabel=3.
  EXPECT_EQ(layout[0], 12);
  EXPECT_EQ(layout[1], 1118);
  // Width and Height become -1 when the file does not give them, whereas absent elements become 0.
  EXPECT_EQ(layout[2], -1);
  EXPECT_EQ(layout[3], -1);
  // Index 4 is 1 after a load whatever the file holds; Status=5 is ignored.
  EXPECT_EQ(layout[4], 1);
  for (int i = 5; i < kLabelLayoutSize; ++i) ASSERT_EQ(layout[i], 0) << i;

  // Section and key names match in any case, and a blank before the number is skipped.
  WriteFile("[printformat]\r\nwidth=640\r\nHEIGHT= -12\r\n");
  ASSERT_TRUE(Load(&layout));
  EXPECT_EQ(layout[2], 640);
  EXPECT_EQ(layout[3], -12);

  // A file that is gone still loads, as if it were empty; the -1 also shows that the 640 of the
  // previous load does not linger.
  std::remove(Path().c_str());
  ASSERT_TRUE(Load(&layout));
  EXPECT_EQ(layout[2], -1);
}

TEST_F(LabelLayoutFileTest, LongValueIsCutAt99Characters) {
  // 21 times "12345," is 126 characters; the 99 that count end with "123" of the 17th integer.
  std::string value;
  for (int i = 0; i < 21; ++i) value += (i ? "," : "") + std::string("12345");
  WriteFile("[PrintFormat]\r\nIngredients=" + value + "\r\n");
  LabelLayout layout;
  ASSERT_TRUE(Load(&layout));
  // Sixteen integers with their commas take 96 characters, which leaves three for the next one;
  // the last four integers are 0.
  std::vector<int32_t> expected(16, 12345);
  expected.push_back(123);
  expected.resize(21, 0);
  EXPECT_EQ(Element(layout, "Ingredients"), expected);
}

// A record whose every stored index has its own value, with both int32 bounds in elements short
// enough to stay within 99 characters.
LabelLayout SampleLayout() {
  LabelLayout layout{};
  // Signs alternate, 7 at index 7 and -8 at index 8, so a value that lands one place off is
  // noticed.
  for (int i = 0; i < kLabelLayoutSize; ++i) layout[i] = i % 2 ? i : -i;
  // These run from -4 to 4, so with 20 commas the element takes at most 62 characters.
  for (int i = 108; i <= 128; ++i) layout[i] = i % 9 - 4;  // Ingredients, 21 integers
  const int no = KeyNamed("No").first_index;
  layout[no] = kMin;
  layout[no + 1] = kMax;
  layout[2] = 832;
  layout[3] = -1;
  layout[4] = 0;
  return layout;
}

TEST_F(LabelLayoutFileTest, StoreThenLoadGivesTheRecordBack) {
  WriteFile("[Scale]\r\nNumberLabel=F07\r\nOperation=Read\r\n");
  const LabelLayout stored = SampleLayout();
  std::string error;
  ASSERT_TRUE(Store(Path(), stored, &error)) << error;
  LabelLayout loaded;
  ASSERT_TRUE(Load(&loaded, 7));
  // The first two values are not read back: the record holds 0 and 1 there, but loading puts in
  // its label argument and 1118.
  EXPECT_EQ(loaded[0], 7);
  EXPECT_EQ(loaded[1], 1118);
  EXPECT_EQ(loaded[2], 832);
  EXPECT_EQ(loaded[3], -1);
  // Stored as 0 and loaded as 1, because loading does not take Status from the file.
  EXPECT_EQ(loaded[4], 1);
  for (int i = 5; i < kLabelLayoutSize; ++i) {
    // Indices 287 to 316 and those from 773 on belong to no key. Storing drops them and loading
    // gives 0, so the -288 at index 288 does not come back.
    const bool keyless = (i >= 287 && i <= 316) || i >= 773;
    ASSERT_EQ(loaded[i], keyless ? 0 : stored[i]) << "index " << i;
  }
}

// New lines must go inside [PrintFormat], ahead of [ShopName]: Width, Height and Status first,
// then the elements in table order.
TEST_F(LabelLayoutFileTest, StoreIntoAnEmptySectionAddsAllKeysInOrder) {
  const std::string before =
      "[Scale]\r\nNumberLabel=1\r\n[PrintFormat]\r\n[ShopName]\r\nShopNameNumber=2\r\n";
  WriteFile(before);
  LabelLayout layout{};
  layout[2] = 400;
  layout[3] = 300;
  layout[4] = 2;
  // Index 5 is the first integer of No and index 772 the last of StorageTemperature, so both ends
  // of the keyed range are covered.
  layout[5] = -7;
  layout[772] = 9;
  std::string error;
  ASSERT_TRUE(Store(Path(), layout, &error)) << error;

  std::string expected =
      "[Scale]\r\nNumberLabel=1\r\n[PrintFormat]\r\nWidth=400\r\nHeight=300\r\nStatus=2\r\n";
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    std::vector<int32_t> values(layout.begin() + key.first_index,
                                layout.begin() + key.first_index + key.width);
    expected += std::string(key.name) + "=" + FormatElementIntegers(values) + "\r\n";
  }
  expected += "[ShopName]\r\nShopNameNumber=2\r\n";
  EXPECT_EQ(dir_.Read("Label.lbl"), expected);
  // `expected` is built with FormatElementIntegers, so these literal lines are what pins the
  // format itself.
  EXPECT_NE(expected.find("\r\nNo=-7,0,0,0,0\r\n"), std::string::npos);
  EXPECT_NE(expected.find("\r\nStorageTemperature=0,0,0,0,9\r\n"), std::string::npos);
  EXPECT_NE(expected.find("\r\nIngredients=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"),
            std::string::npos);
}

TEST_F(LabelLayoutFileTest, StoreReplacesValuesInPlace) {
  std::string all_keys;
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    // The old values need not be readable: "x" would fail a load, yet storing replaces it.
    all_keys += std::string(key.name) + "=" + (key.name == "Price" ? "1, 2" : "x") + "\r\n";
  }
  WriteFile(
      "; label for the deli counter\r\n[PrintFormat]\r\nHeight=5\r\nwidth=4\r\n"
      "; keep this\r\nStatus=3\r\n" +
      all_keys + "Custom=keep\r\n\r\n[Other]\r\nPrice=1\r\n");
  LabelLayout layout{};
  const int price = KeyNamed("Price").first_index;
  for (int i = 0; i < 5; ++i) layout[price + i] = 10 + i;
  std::string error;
  ASSERT_TRUE(Store(Path(), layout, &error)) << error;

  std::string stored_keys;
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    stored_keys +=
        std::string(key.name) + "=" +
        (key.name == "Price" ? "10,11,12,13,14"
                             : FormatElementIntegers(std::vector<int32_t>(key.width, 0))) +
        "\r\n";
  }
  // Replaced keys keep their place and spelling, so Height stays ahead of the lower-case width.
  // Comments, the unknown Custom key and the Price of another section are untouched.
  EXPECT_EQ(dir_.Read("Label.lbl"),
            "; label for the deli counter\r\n[PrintFormat]\r\nHeight=0\r\nwidth=0\r\n"
            "; keep this\r\nStatus=0\r\n" +
                stored_keys + "Custom=keep\r\n\r\n[Other]\r\nPrice=1\r\n");
}

TEST_F(LabelLayoutFileTest, FailedStoreLeavesTheFileAsItWas) {
  const std::string before = "[Scale]\r\nNumberLabel=1\r\n";
  WriteFile(before);
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  std::string error;
  EXPECT_FALSE(Store(Path(), SampleLayout(), &error));
  EXPECT_NE(error.find(Path()), std::string::npos) << error;
  EXPECT_EQ(dir_.Read("Label.lbl"), before);

  // The folder "gone" is never created here, so this store has nowhere to write; the error must
  // still name the path.
  const std::string missing = dir_.File("gone/Label.lbl");
  error.clear();
  EXPECT_FALSE(Store(missing, SampleLayout(), &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
}

}  // namespace
}  // namespace velk
