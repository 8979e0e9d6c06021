// VelkCons --diff <host>: what a run would change in the scale, before it runs. Connects, reads
// what the scale holds for each record the files name, and shows per record new, changed
// (field by field) or unchanged, for PLUData, Ingredient and a PrintLabel Write: the records
// are those the sections themselves would write, read back through their own rules. Nothing is
// written to the scale and no command is sent; the run summary (VELKCONS_SUMMARY) is written as
// a run's, with "mode": "diff".
#ifndef VELKCONS_LOADER_RUN_DIFF_H_
#define VELKCONS_LOADER_RUN_DIFF_H_

#include <string>
#include <vector>

#include "loader/run/run_driver.h"
#include "loader/run/section_preview.h"
#include "loader/run/section_table.h"

namespace velk {

// One --diff under way: the link that keeps the writes, what was found so far.
struct DiffRun {
  DriverEnvironment& env;
  const PreviewSetting& setting;
  DiffResult& diff;
  bool trouble = false;  // a section refused
  // The section that would fail with Errors=Stop: the run does not reach those after it.
  std::string stopped_after = {};

  // Writes the preview's lines, then `last`, and keeps the preview.
  void Show(SectionPreview preview, const std::string& last);
  // True when a stop leaves `names` out: it is not previewed, as its writes would not happen;
  // says so when it is switched on.
  bool LeftOut(const SectionNames& names);
};

// The sections' --diff steps (section_table.h). PluReport is never compared: a run downloads
// and clears. PrintLabel: a Write is previewed whole, a Read changes nothing in the scale. The
// uploads are previewed whole.
void DiffPluReport(DiffRun& run, const SectionEntry& entry);
void DiffPrintLabel(DiffRun& run, const SectionEntry& entry);
void DiffUpload(DiffRun& run, const SectionEntry& entry);

// `args` is the command line, "--diff" and the host after the program name. 0 when nothing
// would change, 1 when something would, 2 for trouble: a usage error, no working directory, a
// summary path that names a file of the run, no connection, a section that refuses its settings
// or cannot read its file, a record of the scale that cannot be read, a write the scale would
// refuse (outside its table), more records than PreviewLink keeps, or standard output that
// cannot be written. A summary that cannot be written turns 0 into 2.
int RunDiff(const std::vector<std::string>& args, DriverEnvironment& env);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_DIFF_H_
