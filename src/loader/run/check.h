// VelkCons --check: the files checked before a run touches the scale. Reads VelkCons.ini and
// every file the switched-on sections would use, through the sections' own rules, and names
// each problem with its file and line, then what each section would do, on standard output. No
// file is written and no scale is reached.
#ifndef VELKCONS_LOADER_RUN_CHECK_H_
#define VELKCONS_LOADER_RUN_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "loader/run/run_driver.h"
#include "loader/run/section_preview.h"
#include "loader/run/section_table.h"

namespace velk {

// One --check under way: the files, the link that reaches no scale, the problems so far.
struct CheckRun {
  DriverEnvironment& env;
  const PreviewSetting& setting;
  int64_t problems = 0;

  // Writes the preview's lines, after a refusal with the files it would need after it, then
  // `plan`, the line of what the section would do; each of the preview's lines is a problem.
  void Show(SectionPreview& preview, const std::string& plan);
};

// The sections' --check steps (section_table.h). PluReport: the report's place and the
// archive's keys. PrintLabel: a Write previewed whole, a Read up to its transfer and its label
// data file. PLUData (every barcode type it refuses) and Ingredient: previewed whole.
void CheckPluReport(CheckRun& run, const SectionEntry& entry);
void CheckPrintLabel(CheckRun& run, const SectionEntry& entry);
void CheckPluData(CheckRun& run, const SectionEntry& entry);
void CheckIngredient(CheckRun& run, const SectionEntry& entry);

// `args` is the command line, "--check" first after the program name. 0 when nothing was found,
// 1 when a problem was, 2 for a usage error or without a working directory.
int RunCheck(const std::vector<std::string>& args, DriverEnvironment& env);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_CHECK_H_
