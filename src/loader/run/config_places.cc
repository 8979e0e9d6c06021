#include "loader/run/config_places.h"

#include "loader/frame/data_file.h"
#include "loader/frame/section_frame.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/print_label/print_label_section.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

constexpr std::string_view kBadLayoutTail = " -  Ошибка! Неверные данные в файле формата этикетки!";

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

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string RefusedKeyPlace(FileSystem& files, const std::filesystem::path& work_dir,
                            const SectionNames& section, std::string_view message) {
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  auto config_key = [&](std::string_view config_section, std::string_view key) {
    return KeyPlace(files, config, kConfigFileName, config_section, key);
  };
  const bool bad_designation = message == Quoted(kBadDesignationMessage);
  if (section.name == kPluDataNames.name || section.name == kIngredientNames.name) {
    if (bad_designation || message == "Incorrect label format") {
      return config_key(kPluDataSection, "Label Format");
    }
    if (message == "Incorrect barcode format") {
      const bool weighed_valid =
          ValidBarcodeType(ReadProfileInt(files, config, kPluDataSection, "Barcode Type", 5));
      return config_key(kPluDataSection, weighed_valid ? "Barcode Weight Type" : "Barcode Type");
    }
    return "";
  }
  if (section.name != kPrintLabelNames.name) return "";
  const std::string label_name = ReadProfileString(files, config, kLabelFileKey.section,
                                                   kLabelFileKey.key, kLabelFileKey.default_value);
  const std::filesystem::path label_file = JoinWorkPath(work_dir, label_name);
  auto label_key = [&](std::string_view label_section, std::string_view key) {
    return KeyPlace(files, label_file, Cp1251ToUtf8(label_name), label_section, key);
  };
  if (bad_designation) return label_key(kLabelFormatScaleSection, "NumberLabel");
  if (message == Quoted(kBadOperationMessage)) {
    const ConfigKey& operation = kLabelOperationKey;
    if (!ReadProfileString(files, config, operation.section, operation.key, "").empty()) {
      return config_key(operation.section, operation.key);
    }
    return label_key(kLabelFormatScaleSection, operation.key);
  }
  // "<Key> -  Ошибка! Неверные данные в файле формата этикетки! ...", in quotes.
  if (const size_t tail = message.find(kBadLayoutTail);
      tail != std::string_view::npos && message.starts_with("\"")) {
    return label_key("PrintFormat", message.substr(1, tail - 1));
  }
  return "";
}

std::vector<std::string> BarcodeTypeRefusals(FileSystem& files,
                                             const std::filesystem::path& work_dir) {
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  std::vector<std::string> lines;
  for (const auto& [key, fallback] :
       {std::pair{"Barcode Type", 5}, std::pair{"Barcode Weight Type", -1}}) {
    if (ValidBarcodeType(ReadProfileInt(files, config, kPluDataSection, key, fallback))) continue;
    lines.push_back(KeyPlace(files, config, kConfigFileName, kPluDataSection, key) +
                    ": Incorrect barcode format");
  }
  return lines;
}

}  // namespace velk
