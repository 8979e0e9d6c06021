// One line of the ingredient file transferred: its PLU read from the scale, the fields that
// survive kept, and the record written back with the new ingredient lines, each step's failure
// named on standard error with its line. IngredientSection drives it a line at a time, or
// through the link's pipeline (ingredient_pipeline.h).
#ifndef VELKCONS_LOADER_INGREDIENT_INGREDIENT_UPLOAD_H_
#define VELKCONS_LOADER_INGREDIENT_INGREDIENT_UPLOAD_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loader/frame/checked_getters.h"
#include "loader/frame/data_file.h"
#include "loader/frame/failed_call_reporter.h"
#include "loader/frame/read_back.h"
#include "loader/frame/section_context.h"
#include "loader/ingredient/ingredient_cutting.h"

namespace velk {

// The fields of a PLU record that survive the rewrite of its ingredient text.
struct KeptFields {
  std::array<std::string, kNameLines> names;
  std::string unit_price;
  int32_t label_format = 0;
  int32_t barcode_format = 0;
  std::string ean_data;
  int32_t mg_depart = 0;
  TOLEBOOL weighed = 0;
  std::string used_by_date;
};

class IngredientUpload {
 public:
  IngredientUpload(SectionContext& context, DataFile& file, char delimiter, bool time_print,
                   bool verify)
      : context_(context),
        link_(context.link),
        counts_(context.result.upload),
        reporter_(context.prompts, "VelkSM_TLB", context.flags),
        getters_(link_, reporter_),
        file_(file),
        delimiter_(delimiter),
        time_print_(time_print),
        verify_(verify) {}

  // A line's fields and its two numbers, converted by the rule that decides whether the line is
  // used or skipped; nothing said to the operator. The lines read ahead are judged by it too.
  struct SplitLine {
    std::array<std::string_view, 3> fields;
    std::optional<int32_t> number;
    std::optional<int32_t> size_code;
    bool used() const { return number && size_code; }
  };
  SplitLine Split(std::string_view text) const;

  // The PLU number and size code of the current line, or nothing after reporting the line as
  // skipped.
  struct LineFields {
    int32_t number;
    int32_t size_code;
    std::string_view text;
    std::array<std::string_view, 3> fields;
  };
  std::optional<LineFields> Parse();

  enum class AfterRead { kWrite, kSkipped, kEnd };
  // What the read of the line's PLU decides; for kWrite the link's current record is the one to
  // write, and `sent` what it holds. kEnd too when the operator ended the program at a getter of
  // the record (context.flags.operator_ended), with nothing more asked of the link.
  AfterRead Read(const LineFields& line, HRESULT status, int32_t result, SentPlu* sent);

  // Counts the write of line `line`, or names it and says that the section ends; true when the
  // scale took it.
  bool Written(int64_t line, int32_t number, HRESULT status, int32_t result);

  // Reads the line's PLU from the scale, keeps its fields and writes it back with the new
  // ingredient text: two round trips, and with Verify=Yes a read-back after the write. A line
  // that cannot be used, whose PLU the scale lacks or could not give, is reported and skipped.
  // False when the section must end: the write failed, the link could not ask the scale, or the
  // operator ended the program.
  bool Transfer();

  FailedCallReporter& reporter() { return reporter_; }
  DataFile& file() { return file_; }
  char delimiter() const { return delimiter_; }

 private:
  // A text without its closing delimiter is lost by the field rules; the operator hears of it.
  // Both number fields ended with the delimiter, or they would not have converted.
  void NoteUnclosedText(const std::array<std::string_view, 3>& fields, int32_t number);

  // Keeps the fields of the record just read that the write must not lose; stops at the
  // operator's end.
  void Keep();

  // The record to write: the kept fields (an empty name line or used-by date is not set), the
  // time texts when switched on, and the new ingredient lines; the rest as ClearPLU leaves it.
  SentPlu ToSend(const IngredientLines& lines, int32_t font) const;

  // Sets the kept fields on the cleared record; an empty name line is selected but not set.
  // These calls, and their order, are what a component behind the link has always seen.
  void Restore(const SentPlu& sent);

  SectionContext& context_;
  ITVelkSM& link_;
  UploadResult& counts_;
  FailedCallReporter reporter_;
  CheckedGetters getters_;
  DataFile& file_;
  char delimiter_;
  bool time_print_;
  bool verify_;
  KeptFields kept_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_UPLOAD_H_
