#include "loader/run/setting_table.h"

#include "loader/plu_report/report_settings.h"
#include "loader/print_label/label_layout_file.h"
#include "loader/print_label/print_format_keys.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "scalelink/velksm_tlb.h"

namespace velk {
namespace {

SettingKey Switch(std::string_view name, std::string what) {
  return {std::string(name), SettingKind::kSwitch, "No", std::move(what)};
}
// The key that switches a section of the run on.
SettingKey RunSwitch(const SectionNames& names) {
  return Switch(names.switch_key, std::string(names.name) + " stays off");
}
SettingKey Errors() { return {"Errors", SettingKind::kPolicy, "Continue", ""}; }
SettingKey Text(std::string name, std::string default_value) {
  return {std::move(name), SettingKind::kText, std::move(default_value), ""};
}
SettingKey Text(const ConfigKey& key) {
  return Text(std::string(key.key), std::string(key.default_value));
}
SettingKey File(const ConfigKey& key, std::string what, SettingFile names = SettingFile::kConfig) {
  return {std::string(key.key), SettingKind::kFile, std::string(key.default_value), std::move(what),
          names};
}
SettingKey File(std::string name, std::string default_value, std::string what) {
  return {std::move(name), SettingKind::kFile, std::move(default_value), std::move(what)};
}

// `prefix` numbered from `first`, `count` keys: Text0 to Text19.
void AddNumbered(std::vector<SettingKey>& keys, std::string_view prefix, int first, int count) {
  for (int n = first; n < first + count; ++n) {
    keys.push_back(Text(std::string(prefix) + std::to_string(n), ""));
  }
}

std::vector<SettingSection> MakeTable() {
  std::vector<SettingSection> table;
  table.push_back({&kPluReportNames,
                   SettingFile::kConfig,
                   kPluReportNames.config_section,
                   {RunSwitch(kPluReportNames), Errors(), File(kReportFileKey, "the report file"),
                    Text("Delimiter", ";"), Text(kArchiveKey),
                    Text("ArchiveKeep", std::string(kDefaultArchiveKeep))}});
  table.push_back({&kPrintLabelNames,
                   SettingFile::kConfig,
                   kPrintLabelNames.config_section,
                   {RunSwitch(kPrintLabelNames), Errors(),
                    File(kLabelFileKey, "the label format file", SettingFile::kLabelFormat),
                    Text(kLabelOperationKey),
                    File(kLabelDataFileKey, "the label data file", SettingFile::kLabelData),
                    Switch("Verify", "PrintLabel reads nothing back")}});
  table.push_back({&kPrintLabelNames,
                   SettingFile::kLabelFormat,
                   kLabelFormatScaleSection,
                   {Text("NumberLabel", ""), Text(std::string(kLabelOperationKey.key), "")}});
  table.push_back(
      {&kPrintLabelNames, SettingFile::kLabelFormat, "ShopName", {Text("ShopNameNumber", "1")}});
  SettingSection layout{
      &kPrintLabelNames,
      SettingFile::kLabelFormat,
      kPrintFormatSection,
      {Text("Width", "-1"), Text("Height", "-1"), {"Status", SettingKind::kWritten, "", ""}}};
  for (const PrintFormatKey& key : PrintFormatKeys())
    layout.keys.push_back(Text(std::string(key.name), ""));
  table.push_back(std::move(layout));
  SettingSection texts{&kPrintLabelNames,
                       SettingFile::kLabelData,
                       "TextData",
                       {Switch("DoIt", "the label texts are neither written nor read")}};
  AddNumbered(texts.keys, "Text", 0, kLabelTexts);
  AddNumbered(texts.keys, "Font", 0, kLabelTexts);
  table.push_back(std::move(texts));
  SettingSection shop{&kPrintLabelNames,
                      SettingFile::kLabelData,
                      "ShopName",
                      {Switch("DoIt", "the shop name is neither written nor read"),
                       {"ShopLabel", SettingKind::kWritten, "", ""}}};
  AddNumbered(shop.keys, "Name", 1, kNameLines);
  AddNumbered(shop.keys, "Font", 1, kNameLines);
  table.push_back(std::move(shop));
  table.push_back(
      {&kPluDataNames,
       SettingFile::kConfig,
       kPluDataNames.config_section,
       {RunSwitch(kPluDataNames), Errors(), Text("Label Format", "17"),
        Text("Barcode Prefix", "25"), Text("Barcode Type", "5"),
        Text("Barcode Weight Prefix", "-1"), Text("Barcode Weight Type", "-1"),
        Text("Time Print", "0"), File("PluFile", "plufile.txt", "the PLU file"),
        Text("Delimiter", ";"), Switch("Verify", "PLUData and Ingredient read nothing back")}});
  table.push_back(
      {&kIngredientNames,
       SettingFile::kConfig,
       kIngredientNames.config_section,
       {RunSwitch(kIngredientNames), Errors(), Text("Label Format", "17"), Text("Time Print", "0"),
        File("IngredFile", "Ingred.txt", "the ingredient file"), Text("Delimiter", ";"),
        Switch("Verify", "PLUData and Ingredient read nothing back")}});
  return table;
}

}  // namespace

std::span<const SettingSection> SettingTable() {
  static const std::vector<SettingSection> table = MakeTable();
  return table;
}

const SettingKey& LabelFileKey(SettingFile file) {
  for (const SettingSection& section : SettingTable()) {
    for (const SettingKey& key : section.keys) {
      if (key.kind == SettingKind::kFile && key.names == file) return key;
    }
  }
  return SettingTable().front().keys.front();
}

std::filesystem::path LabelFilePath(FileSystem& files, const std::filesystem::path& work_dir,
                                    SettingFile file, std::string* shown) {
  const SettingKey& key = LabelFileKey(file);
  const std::string name =
      ReadProfileString(files, JoinWorkPath(work_dir, kConfigFileName),
                        kPrintLabelNames.config_section, key.name, key.default_value);
  *shown = Cp1251ToUtf8(name);
  return JoinWorkPath(work_dir, name);
}

}  // namespace velk
