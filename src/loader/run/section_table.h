// What the run, --check and --diff do with each section: one entry per section, in run order,
// beside its names (sections/section_names.h) and the keys it reads (setting_table.h). Adding
// a section adds its entry here.
#ifndef VELKCONS_LOADER_RUN_SECTION_TABLE_H_
#define VELKCONS_LOADER_RUN_SECTION_TABLE_H_

#include <span>

#include "loader/frame/section_context.h"
#include "sections/section_names.h"

namespace velk {

struct CheckRun;  // check.h
struct DiffRun;   // diff.h
struct SectionEntry;

// --check: previews the section with no scale, and shows its problems and what it would do.
using CheckStep = void (*)(CheckRun& run, const SectionEntry& entry);
// --diff: previews the section against the scale's records, or says why it is not compared.
using DiffStep = void (*)(DiffRun& run, const SectionEntry& entry);

struct SectionEntry {
  const SectionNames& names;
  Section run;  // the section itself
  CheckStep check;
  DiffStep diff;
};

// Every section, in the order of kSectionNames.
std::span<const SectionEntry> SectionTable();

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_SECTION_TABLE_H_
