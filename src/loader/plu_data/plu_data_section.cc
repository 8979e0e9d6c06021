#include "loader/plu_data/plu_data_section.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/data_file.h"
#include "loader/frame/field_splitter.h"
#include "loader/frame/plu_label_designation.h"
#include "loader/frame/plu_record_values.h"
#include "loader/frame/read_back.h"
#include "loader/frame/section_frame.h"
#include "loader/frame/text_rules.h"
#include "loader/plu_data/plu_writes.h"
#include "platform/code_page.h"
#include "platform/profile_file.h"

namespace velk {

bool ValidBarcodeType(int32_t type) { return type <= 21 && type != 12; }

namespace {

// The INI section of VelkCons.ini that both uploads read, [PLU_Data].
constexpr std::string_view kIniSection = kPluDataSection;

// Thirteen characters: the prefix's decimal text (with its minus sign) followed by zeros.
std::u16string BarcodeData(int32_t prefix) {
  std::string data(13, '0');
  std::string text = std::to_string(prefix);
  data.replace(0, text.size(), text);
  return Cp1251ToUtf16(data);
}

// The barcode keys of one kind of PLU.
struct Barcode {
  int32_t format;
  std::u16string data;
};

// What holds for every line of the file, settled before it is opened.
struct UploadSettings {
  int32_t label_format;
  Barcode weighed;      // Barcode Prefix and Barcode Type
  Barcode not_weighed;  // Barcode Weight Prefix and Barcode Weight Type
  bool time_print;
  char delimiter;
  bool verify;  // Verify=Yes: every record written is read back
};

// "45,50": a price typed with a decimal comma, which the scale is given as it stands.
bool HasDecimalComma(std::string_view price) {
  const size_t comma = price.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == price.size()) return false;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(price.substr(0, comma)) && digits(price.substr(comma + 1));
}

// Uploads one line of the PLU file as one record write.
void UploadLine(SectionContext& context, DataFile& file, const UploadSettings& settings,
                PluWrites& writes) {
  std::array<std::string_view, 5> fields;
  SplitFields(file.line(), settings.delimiter, fields);
  // A line is skipped at its first field that does not convert.
  std::optional<int32_t> number = file.IntField(fields[0], 1, "PLU number");
  if (!number) return;
  std::optional<int32_t> weighed = file.IntField(fields[3], 4, "weighed flag");
  if (!weighed) return;
  std::optional<int32_t> used_by = file.IntField(fields[4], 5, "used-by date");
  if (!used_by) return;
  if (HasDecimalComma(fields[2])) {
    file.Report("unit price " + QuoteFileText(fields[2]) +
                " has a decimal comma; it goes to the scale as typed (prices are written with a "
                "point: " +
                QuoteFileText(std::string(fields[2]).replace(fields[2].find(','), 1, ".")) + ")");
  }

  // The record as it is sent, also what Verify=Yes compares it with: the department and the
  // ingredient lines go as ClearPLU leaves them.
  SentPlu sent;
  sent.name[0] = Cp1251ToUtf16(fields[1]);
  sent.name_font[0] = kPluNameFont;
  sent.unit_price = Cp1251ToUtf16(fields[2]);
  sent.weighed = *weighed != 0;
  if (*used_by != -1) sent.used_by_date = Cp1251ToUtf16(fields[4]);
  sent.label_format = settings.label_format;
  if (settings.time_print) sent.time_print = {kPluTimePrint1, kPluTimePrint2};
  const Barcode& barcode = sent.weighed ? settings.weighed : settings.not_weighed;
  sent.barcode_format = barcode.format;
  sent.ean_data = barcode.data;

  // The record again, setter by setter, in the calls this section has always made (no line
  // selected, the font set twice): a component behind the link sees each call, so the sequence
  // is kept rather than set from `sent` by a shared helper.
  ITVelkSM& link = context.link;
  link.ClearPLU();
  link.set_Font(kPluNameFont);
  link.set_PLUName(sent.name[0]);
  link.set_Font(kPluNameFont);
  link.set_UnitPrice(sent.unit_price);
  link.set_Weighed(ToOleBool(sent.weighed));
  if (*used_by != -1) link.set_UsedByDate(sent.used_by_date);
  link.set_LabelFormat1(settings.label_format);
  if (settings.time_print) {
    link.set_TimePrint1(kPluTimePrint1);
    link.set_TimePrint2(kPluTimePrint2);
  }
  link.set_BarcodeFormat(barcode.format);
  link.set_EANData(barcode.data);
  writes.Write(*number, settings.verify ? &sent : nullptr);
}

}  // namespace

void PluDataSection(SectionContext& context) {
  if (!BeginSection(context, kPluDataNames)) return;
  const std::filesystem::path config = ConfigPath(context);
  auto read_int = [&](std::string_view key, int32_t fallback) {
    return ReadProfileInt(context.files, config, kIniSection, key, fallback);
  };

  UploadSettings settings;
  PluLabelDesignation label = JudgePluLabelDesignation(
      Trim(ReadProfileString(context.files, config, kIniSection, "Label Format", "17")));
  // A short value that names no label format is refused: a typo must not give every PLU
  // label format 0.
  if (label.verdict != PluLabelVerdict::kNumber) {
    context.result.refused_key = RefusedKey{std::string(kIniSection), "Label Format"};
    RefuseLabelDesignation(context, label.verdict);
    return;
  }
  settings.label_format = label.number;

  // Weighed PLUs take Barcode Prefix and Barcode Type; the keys named Weight serve the PLUs
  // that are not weighed.
  auto read_barcode = [&](std::string_view prefix_key, int32_t prefix, std::string_view type_key,
                          int32_t type, Barcode* barcode) {
    int32_t prefix_value = read_int(prefix_key, prefix);
    int32_t type_value = read_int(type_key, type);
    if (!ValidBarcodeType(type_value)) {
      context.result.refused_key = RefusedKey{std::string(kIniSection), std::string(type_key)};
      context.out << "Incorrect barcode format\n" << std::flush;
      context.prompts.RequestTerminate();
      context.flags.error_flag = 1;
      return false;
    }
    *barcode = {type_value, BarcodeData(prefix_value)};
    return true;
  };
  if (!read_barcode("Barcode Prefix", 25, "Barcode Type", 5, &settings.weighed)) return;
  if (!read_barcode("Barcode Weight Prefix", -1, "Barcode Weight Type", -1,
                    &settings.not_weighed)) {
    return;
  }

  settings.time_print = read_int("Time Print", 0) != 0;
  settings.verify = ReadVerify(context, kIniSection, &context.result.upload.verify);
  std::string file_name =
      ReadProfileString(context.files, config, kIniSection, "PluFile", "plufile.txt");
  settings.delimiter =
      FieldDelimiter(ReadProfileString(context.files, config, kIniSection, "Delimiter", ";"));

  DataFile file(context, file_name, kPluFilePiece);
  file.set_delimiter(settings.delimiter);
  if (!OpenDataFile(context, file)) return;
  PluWrites writes(context, file);
  while (file.Next()) {
    ++context.result.upload.lines;
    UploadLine(context, file, settings, writes);
  }
  writes.Drain();
  file.Close();
  // A failed write outranks a skipped line: -1 says records are missing from the scale.
  if (writes.failed_writes() > 0) context.flags.error_flag = -1;
  NoteSkippedLines(context, file);
  context.out << kPluDataNames.end_line << std::flush;
}

}  // namespace velk
