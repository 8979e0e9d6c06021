// Runs the sections with nothing leaving the machine, for --check and --diff: each over a
// PreviewLink, on a file system that writes nothing, with its console lines and boxes taken
// down instead of shown. What a section says besides its frame lines is a problem to name.
#ifndef VELKCONS_LOADER_RUN_SECTION_PREVIEW_H_
#define VELKCONS_LOADER_RUN_SECTION_PREVIEW_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loader/frame/section_context.h"
#include "loader/frame/section_frame.h"
#include "loader/run/preview_link.h"
#include "platform/file_system.h"

namespace velk {

// What one section would do.
struct SectionPreview {
  std::string name;
  SectionResult result;
  // In the order the section said them, its lines besides the frame's: those on standard error
  // as they are, those on standard output and its boxes after the place of the key behind them
  // (or the section's name).
  std::vector<std::string> lines;
  // The section refused or could not read what it needs: a line on standard output, a box, or
  // a data file it could not read to its end.
  bool refused = false;
  // The section would fail with Errors=Stop: the run ends after it.
  bool stops_run = false;
};

struct PreviewSetting {
  PreviewLink& link;  // one for every section of a preview, so that each sees the writes before
  FileSystem& files;  // read only through the preview
  std::filesystem::path work_dir;
  // The place of the key behind a refusal (config_places.h), which goes before the section's
  // last line or box; the section's name stands in for an empty one.
  std::function<std::string(const SectionNames& section, const RefusedKey& key)> locate;
};

// What --diff found: the sections it previewed, and the records they would write, each as the
// run would leave it beside what the scale holds (the first kMaxListedLines of them), with the
// counts of all.
struct DiffResult {
  std::vector<SectionPreview> sections;
  std::vector<PreviewedWrite> records;
  int64_t new_records = 0;
  int64_t changed = 0;
  int64_t unchanged = 0;
  int64_t unknown = 0;
  int64_t refused = 0;  // outside the scale's table: the run's write would fail
};

// Runs `section`, whose frame names are `names`, as PreviewSetting says.
SectionPreview PreviewSection(const PreviewSetting& setting, const SectionNames& names,
                              const Section& section);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_SECTION_PREVIEW_H_
