/*
 * Turns a key into text that leads to it: the file's shown name, the line, the section, the key
 * and its value. RefusedKeyPlace looks up in the setting table which file a section reads the key
 * from. The two refusal lists judge their keys again, apart from the section's run, and add the
 * refusal's words. All three build the place with KeyPlace, so --check can drop a line it already
 * holds by comparing text.
 */
#include "loader/run/config_places.h"

#include "loader/frame/data_file.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/print_label/label_layout_file.h"
#include "loader/print_label/print_format_keys.h"
#include "loader/print_label/print_label_section.h"
#include "loader/run/setting_table.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

// "Label.lbl line 3: [Scale] NumberLabel "F123"", or without the line when the key is missing.
std::string KeyPlace(FileSystem& files, const std::filesystem::path& path, std::string_view shown,
                     std::string_view section, std::string_view key) {
  const int64_t line = ProfileKeyLine(files, path, section, key);
  std::string place(shown);
  if (line > 0) place += " line " + std::to_string(line);
  place += ": [" + std::string(section) + "] " + std::string(key);
  if (line == 0) return place + " (not set)";
  return place + " " + QuoteFileText(ReadProfileString(files, path, section, key, ""));
}

}  // namespace

std::string RefusedKeyPlace(FileSystem& files, const std::filesystem::path& work_dir,
                            const SectionNames& section, const RefusedKey& key) {
  for (const SettingSection& read : SettingTable()) {
    // The header alone does not settle it, as both PLUData and Ingredient read [PLU_Data]; the
    // owner has to match too.
    if (read.owner->name != section.name || read.header != key.section) continue;
    if (read.file == SettingFile::kConfig) {
      return KeyPlace(files, JoinWorkPath(work_dir, kConfigFileName), kConfigFileName, key.section,
                      key.name);
    }
    // A label file's name can be set in the configuration, so LabelFilePath supplies both the path
    // and the name to show: with LabelFile=My.lbl the place begins "My.lbl".
    std::string shown;
    const std::filesystem::path path = LabelFilePath(files, work_dir, read.file, &shown);
    return KeyPlace(files, path, shown, key.section, key.name);
  }
  return "";
}

std::vector<std::string> BarcodeTypeRefusals(FileSystem& files,
                                             const std::filesystem::path& work_dir) {
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  std::vector<std::string> lines;
  // An unset key is judged by the fallback beside it. These must agree with the section's own
  // defaults, or --check would judge a value that the run does not use.
  for (const auto& [key, fallback] :
       {std::pair{"Barcode Type", 5}, std::pair{"Barcode Weight Type", -1}}) {
    if (ValidBarcodeType(ReadProfileInt(files, config, kPluDataSection, key, fallback))) continue;
    lines.push_back(KeyPlace(files, config, kConfigFileName, kPluDataSection, key) +
                    ": Incorrect barcode format");
  }
  return lines;
}

std::vector<std::string> LayoutKeyRefusals(FileSystem& files,
                                           const std::filesystem::path& work_dir) {
  std::string shown;
  const std::filesystem::path path =
      LabelFilePath(files, work_dir, SettingFile::kLabelFormat, &shown);
  std::vector<std::string> lines;
  for (const PrintFormatKey& key : PrintFormatKeys()) {
    // ReadFormatValues is given room for as many numbers as the key's width. The numbers are
    // thrown away; only whether they could be read counts.
    std::vector<int32_t> values(static_cast<size_t>(key.width));
    if (ReadFormatValues(files, path, key.name, values)) continue;
    // The key's name comes twice, once in the place and once at the start of the quoted message.
    lines.push_back(KeyPlace(files, path, shown, kPrintFormatSection, key.name) + ": \"" +
                    std::string(key.name) + std::string(kBadLayoutMessage) + "\"");
  }
  return lines;
}

}  // namespace velk
