// The sections of a run, once: their order, their names in the run summary and on standard
// error, the section of VelkCons.ini and the key that switch each on, the lines each writes at
// its start and end, and the kind of figures each reports. The loader and the fleet both read
// this table; the keys each section reads, with their defaults, are in the loader's setting
// table (loader/run/setting_table.h).
#ifndef VELKCONS_SECTIONS_SECTION_NAMES_H_
#define VELKCONS_SECTIONS_SECTION_NAMES_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace velk {

// The figures a section reports in the run summary and its line on standard error.
enum class ResultKind {
  kNone,    // no section has begun: only the figures every section has
  kTotals,  // PluReport: the totals downloaded and command 38
  kLabel,   // PrintLabel: which label moved, and which of its parts
  kUpload,  // PLUData and Ingredient: one data line is one record
};

struct SectionNames {
  std::string_view name;  // in the run summary and the section's summary line
  ResultKind result;
  std::string_view config_section;  // of VelkCons.ini
  std::string_view switch_key;      // exactly "Yes" runs the section
  std::string_view start_line;
  std::string_view executing_line;
  std::string_view end_line;
};

// The configuration file, in the working directory.
inline constexpr std::string_view kConfigFileName = "VelkCons.ini";

// The section of VelkCons.ini that both uploads, PLUData and Ingredient, read.
inline constexpr std::string_view kPluDataSection = "PLU_Data";
// The section of VelkCons.ini that PluReport reads: its switch, the report and its archive.
inline constexpr std::string_view kReportsSection = "Reports";

// Every section, in run order.
inline constexpr std::array<SectionNames, 4> kSectionNames = {{
    {"PluReport", ResultKind::kTotals, kReportsSection, "DoIt",
     "PluReport section has started...\n", "PluReport section is executing...\n",
     "PluReport section end\n"},
    {"PrintLabel", ResultKind::kLabel, "LabelFormat", "DoIt", "PrintLabel section has started...\n",
     "PrintLabel section is executing...\n", "PrintLabel section end\n"},
    {"PLUData", ResultKind::kUpload, kPluDataSection, "DoIt", "PLUData section has started...\n",
     "PLUData section is executing...\n", "PluData section end\n"},
    {"Ingredient", ResultKind::kUpload, kPluDataSection, "Ingredients",
     "Ingredient section has started...\n", "Ingredient section is executing...\n",
     "Ingredient section end\n"},
}};

inline constexpr const SectionNames& kPluReportNames = kSectionNames[0];
inline constexpr const SectionNames& kPrintLabelNames = kSectionNames[1];
inline constexpr const SectionNames& kPluDataNames = kSectionNames[2];
inline constexpr const SectionNames& kIngredientNames = kSectionNames[3];

// The section of that name in the summary, or null for a name outside the table.
constexpr const SectionNames* SectionNamed(std::string_view name) {
  for (const SectionNames& names : kSectionNames) {
    if (names.name == name) return &names;
  }
  return nullptr;
}

// A key of VelkCons.ini with the value a run takes when it is absent.
struct ConfigKey {
  std::string_view section;
  std::string_view key;
  std::string_view default_value;
};

// The keys that name the files a run writes, which the fleet reads too, to keep two runs from
// writing one file.
inline constexpr ConfigKey kReportFileKey = {kReportsSection, "ReportFile", "plureport.txt"};
inline constexpr ConfigKey kArchiveKey = {kReportsSection, "Archive", ""};
inline constexpr ConfigKey kLabelFileKey = {"LabelFormat", "LabelFile", "Label.lbl"};
inline constexpr ConfigKey kLabelDataFileKey = {"LabelFormat", "LabelDataFile", "Label.dat"};
// PrintLabel's direction: this key of VelkCons.ini, or when empty [Scale] Operation of the label
// format file.
inline constexpr ConfigKey kLabelOperationKey = {"LabelFormat", "Operation", ""};
inline constexpr std::string_view kLabelFormatScaleSection = "Scale";

}  // namespace velk

#endif  // VELKCONS_SECTIONS_SECTION_NAMES_H_
