/*
 * Builds, at compile time, the table that tells where each PrintFormat element lies in the label
 * layout record. MakeKeys walks the names and widths in kKeyWidths and adds the widths up into
 * first indexes, jumping once from the first run to the second. Static assertions check that
 * neither run goes past its space. The order of kKeyWidths is thus part of the record's format:
 * moving an entry can shift the indexes of others.
 */
#include "loader/print_label/print_format_keys.h"

#include <array>

#include "scalelink/velksm_tlb.h"

namespace velk {
namespace {

struct KeyWidth {
  std::string_view name;
  int width;
};

// The scale's element order; the record indexes follow from it.
constexpr std::array<KeyWidth, kPrintFormatKeyCount> kKeyWidths = {{
    {"No", 5},
    {"Price", 5},
    {"UnitPrice", 5},
    {"Weight", 5},
    {"Quantity", 5},
    {"PackedDate", 5},
    {"PackedTime", 5},
    {"CommodityName", 9},
    {"QuantitySymbol", 5},
    {"SellByDate", 5},
    {"SellByTime", 5},
    {"Barcode", 6},
    {"ShopName", 7},
    {"DiscountValue", 5},
    {"UsedByDate", 5},
    {"Logo", 6},
    {"MGCode", 5},
    {"DepartmentCode", 5},
    {"ShopInternalScaleNo", 5},
    {"Ingredients", 21},
    {"SpecialMessage", 13},
    {"ItemPriceAfterTax", 5},
    {"ItemTaxRate", 5},
    {"TotalPriceBeforeTax", 5},
    {"Frame0", 6},
    {"Frame1", 6},
    {"Frame2", 6},
    {"Frame3", 6},
    {"Frame4", 6},
    {"Frame5", 6},
    {"Frame6", 6},
    {"Frame7", 6},
    {"Frame8", 6},
    {"Frame9", 6},
    {"Tare", 5},
    {"ClerkCode1", 5},
    {"Image0", 6},
    {"Image1", 6},
    {"Image2", 6},
    {"Image3", 6},
    {"Image4", 6},
    {"Image5", 6},
    {"Image6", 6},
    {"Image7", 6},
    {"Image8", 6},
    {"Image9", 6},
    {"TotalPluNo", 5},
    {"TotalPackedDate", 5},
    {"TotalWeight", 5},
    {"TotalPackedQuantity", 5},
    {"TotalQuantitySymbol", 5},
    {"TotalPrice", 5},
    {"TotalPackedTime", 5},
    {"AllTotal", 5},
    {"TotalBarcode", 6},
    {"ClerkCode2", 5},
    {"TotalFrame0", 6},
    {"TotalFrame1", 6},
    {"TotalFrame2", 6},
    {"TotalFrame3", 6},
    {"TotalFrame4", 6},
    {"TotalFrame5", 6},
    {"TotalFrame6", 6},
    {"TotalFrame7", 6},
    {"TotalFrame8", 6},
    {"TotalFrame9", 6},
    {"Text0", 7},
    {"Text1", 7},
    {"Text2", 7},
    {"Text3", 7},
    {"Text4", 7},
    {"Text5", 7},
    {"Text6", 7},
    {"Text7", 7},
    {"Text8", 7},
    {"Text9", 7},
    {"Text10", 7},
    {"Text11", 7},
    {"Text12", 7},
    {"Text13", 7},
    {"Text14", 7},
    {"Text15", 7},
    {"Text16", 7},
    {"Text17", 7},
    {"Text18", 7},
    {"Text19", 7},
    {"TotalAddOnTaxAmt", 5},
    {"TotalVatTaxAmt", 5},
    {"Place", 7},
    {"TotalImage0", 6},
    {"TotalImage1", 6},
    {"TotalImage2", 6},
    {"TotalImage3", 6},
    {"TotalImage4", 6},
    {"AveragePrice", 5},
    {"AverageWeight", 5},
    {"Bonus", 5},
    {"TotalUsedByDate", 5},
    {"Quantity2", 5},
    {"DateCode", 5},
    {"ClerkName", 5},
    {"DeptName", 5},
    {"DuplicateTtlPrices", 5},
    {"DuplicateUnitPrices", 5},
    {"PercentageTare", 5},
    {"QtySymbol2", 5},
    {"Born", 5},
    {"Fatten", 5},
    {"Slaughter", 5},
    {"Cut", 5},
    {"Reference", 5},
    {"Origin", 5},
    {"GroupCode", 5},
    {"TotalBorn", 5},
    {"TotalFatten", 5},
    {"TotalSlaughter", 5},
    {"TotalCut", 5},
    {"TotalReference", 5},
    {"TotalOrigin", 5},
    {"MultiBarcode0", 7},
    {"MultiBarcode1", 7},
    {"TtlMultiBarcode0", 7},
    {"TtlMultiBarcode1", 7},
    {"StorageTemperature", 5},
}};

// The elements run without gaps from index 5; the totals elements (from TotalPluNo, the 47th
// key) start after 30 integers that the scale keeps for itself.
constexpr int kFirstRunStart = 5;
// The position of TotalPluNo in kKeyWidths, counted from 0. A key added or removed before it must
// change this number too, or the second run starts at the wrong key.
constexpr size_t kFirstRunKeys = 46;
constexpr int kSecondRunStart = 317;

constexpr std::array<PrintFormatKey, kPrintFormatKeyCount> MakeKeys() {
  std::array<PrintFormatKey, kPrintFormatKeyCount> keys{};
  int next = kFirstRunStart;
  for (size_t i = 0; i < kPrintFormatKeyCount; ++i) {
    // The 46 keys of the first run take 282 integers, so next is 5 + 282 = 287 here; it is set to
    // 317 to step over indexes 287 to 316.
    if (i == kFirstRunKeys) next = kSecondRunStart;
    keys[i] = {kKeyWidths[i].name, kKeyWidths[i].width, next};
    // For example, seven keys of width 5 put CommodityName at 5 + 7 * 5 = 40, and its width of 9
    // puts QuantitySymbol at 49.
    next += kKeyWidths[i].width;
  }
  return keys;
}

constexpr std::array<PrintFormatKey, kPrintFormatKeyCount> kKeys = MakeKeys();

// Image9, the last key of the first run, ends at 281 + 6 = 287, which must not pass 317.
static_assert(kKeys[kFirstRunKeys - 1].first_index + kKeys[kFirstRunKeys - 1].width <=
              kSecondRunStart);
// StorageTemperature ends at 768 + 5 = 773, within the record.
static_assert(kKeys.back().first_index + kKeys.back().width <= kLabelLayoutSize);

}  // namespace

// The span points into the constant table, so it stays valid for the whole run and callers need no
// copy.
std::span<const PrintFormatKey, kPrintFormatKeyCount> PrintFormatKeys() { return kKeys; }

}  // namespace velk
