#include "loader/run/section_table.h"

#include <vector>

#include "loader/ingredient/ingredient_section.h"
#include "loader/plu_data/plu_data_section.h"
#include "loader/plu_report/plu_report_section.h"
#include "loader/print_label/print_label_section.h"
#include "loader/run/check.h"
#include "loader/run/diff.h"

namespace velk {

std::span<const SectionEntry> SectionTable() {
  static const std::vector<SectionEntry> table = {
      {kPluReportNames, PluReportSection, CheckPluReport, DiffPluReport},
      {kPrintLabelNames, PrintLabelSection, CheckPrintLabel, DiffPrintLabel},
      {kPluDataNames, PluDataSection, CheckPluData, DiffUpload},
      {kIngredientNames, IngredientSection, CheckIngredient, DiffUpload},
  };
  return table;
}

}  // namespace velk
