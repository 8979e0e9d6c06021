/*
 * Finds the texts and shop-name lines that a label data file holds but a Write would not send,
 * because their section's DoIt is not Yes. HeldButUnsent counts the keys with a value and speaks
 * only when a section holds something while its switch is off. The two reason functions look at
 * the switch alone, whether or not the section holds anything. All of them ask through
 * ReadProfileString and keep nothing between calls.
 */
#include "loader/run/label_copy_notes.h"

#include <string_view>

#include "platform/profile_file.h"
#include "scalelink/velksm_tlb.h"

namespace velk {
namespace {

constexpr std::string_view kTextSection = "TextData";
constexpr std::string_view kShopSection = "ShopName";

// The comparison is exact, so "yes" counts as off, and the default "No" makes a missing key count
// as off too.
bool On(FileSystem& files, const std::filesystem::path& data_file, std::string_view section) {
  return ReadProfileString(files, data_file, section, "DoIt", "No") == "Yes";
}

// Keys `prefix` first..first+count-1 with a value.
int Held(FileSystem& files, const std::filesystem::path& data_file, std::string_view section,
         std::string_view prefix, int first, int count) {
  int held = 0;
  for (int n = first; n < first + count; ++n) {
    const std::string key = std::string(prefix) + std::to_string(n);
    // The default is empty, so a missing key and a key without a value both count as not held.
    if (!ReadProfileString(files, data_file, section, key, "").empty()) ++held;
  }
  return held;
}

// The reason starts with a space, so that a caller can append it to a line as it is; an empty
// result then adds nothing.
std::string OffReason(FileSystem& files, const std::filesystem::path& data_file,
                      std::string_view section, const std::string& shown) {
  if (On(files, data_file, section)) return "";
  return " ([" + std::string(section) + "] DoIt is not Yes in " + shown + ")";
}

}  // namespace

std::vector<std::string> HeldButUnsent(FileSystem& files, const std::filesystem::path& data_file,
                                       const std::string& shown) {
  std::vector<std::string> lines;
  // Texts are numbered from 0 and shop-name lines from 1: Text0 is the first key here, Name1 the
  // first below.
  const int texts = Held(files, data_file, kTextSection, "Text", 0, kLabelTexts);
  if (texts > 0 && !On(files, data_file, kTextSection)) {
    lines.push_back(shown + ": " + std::to_string(texts) + (texts == 1 ? " text" : " texts") +
                    " in [TextData], but without DoIt=Yes there a Write sends none (a Read "
                    "writes the texts and leaves DoIt as it is)");
  }
  const int names = Held(files, data_file, kShopSection, "Name", 1, kNameLines);
  // The number of lines is only tested, not shown, as they make up one shop name.
  if (names > 0 && !On(files, data_file, kShopSection)) {
    lines.push_back(shown + ": a shop name in [ShopName], but without DoIt=Yes there a Write " +
                    "sends none");
  }
  return lines;
}

std::string TextsOffReason(FileSystem& files, const std::filesystem::path& data_file,
                           const std::string& shown) {
  return OffReason(files, data_file, kTextSection, shown);
}

std::string ShopNameOffReason(FileSystem& files, const std::filesystem::path& data_file,
                              const std::string& shown) {
  return OffReason(files, data_file, kShopSection, shown);
}

}  // namespace velk
