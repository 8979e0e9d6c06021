/*
 * Wires a section context to the harness's own prompts, streams and flags, and to a sleep that
 * notes the milliseconds and returns at once.
 */
#include "testing/loader/section_harness.h"

namespace velk {

SectionHarness::SectionHarness(ITVelkSM& link, const TempDir& dir, FileSystem& files)
    : SectionHarness(link, FsPath(dir.path()), files) {}

SectionHarness::SectionHarness(ITVelkSM& link, const std::filesystem::path& work_dir,
                               FileSystem& files)
    : context{
          link,  prompts,  out,   err,
          files, work_dir, flags, [this](int milliseconds) {
                sleeps.push_back(milliseconds); }} {}

}  // namespace velk
