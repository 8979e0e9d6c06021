// Dated copies of a file, kept in a folder of their own so that a file replaced by every run
// still leaves each of its versions behind. A copy is named after the file and the time it was
// made, in UTC: "plureport.txt" copied at 07:44:34 on 22 December 2026 is
// "plureport-2026-12-22T074434Z.txt" ("_02", "_03" ... before the extension when that name is
// taken), so that the names sort in the order the copies were made. A bound keeps the newest
// copies, by number or by age.
#ifndef VELKCONS_PLATFORM_DATED_COPIES_H_
#define VELKCONS_PLATFORM_DATED_COPIES_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk {

struct CopyBound {
  int32_t copies = 0;  // keep at most this many; 0: no bound by number
  int32_t days = 0;    // keep those made in the last this many days; 0: no bound by age
};

// "30" keeps 30 copies, "90d" those of the last 90 days, "0" every copy; blanks around the value
// are ignored. Nothing for any other text (a sign, another unit, more than 999999).
std::optional<CopyBound> ParseCopyBound(std::string_view text);

// The copy's name: `file_name`'s stem, "-", the UTC time as YYYY-MM-DDTHHMMSSZ, `number` (up
// to 99) as "_NN" when above 1, and the extension.
std::filesystem::path DatedCopyName(const std::filesystem::path& file_name,
                                    std::chrono::system_clock::time_point time, int number = 1);

// Copies the regular file `source` into the existing `folder` under its dated name for `time`,
// durably: written to a temporary file, synced and renamed, the folder synced. `copy` gets the
// copy's path.
FileStatus KeepDatedCopy(FileSystem& files, const std::filesystem::path& source,
                         const std::filesystem::path& folder,
                         std::chrono::system_clock::time_point time, std::filesystem::path* copy);

// The dated copies of `file_name` in `folder`, newest first (by their stamps and numbers).
FileStatus ListDatedCopies(FileSystem& files, const std::filesystem::path& folder,
                           const std::filesystem::path& file_name,
                           std::vector<std::filesystem::path>* copies);

// Removes the dated copies of `file_name` in `folder` that `bound` does not keep, measured at
// `now`; the newest copy always stays, and nothing that is not such a copy is touched.
// `removed` gets how many went.
FileStatus PruneDatedCopies(FileSystem& files, const std::filesystem::path& folder,
                            const std::filesystem::path& file_name, const CopyBound& bound,
                            std::chrono::system_clock::time_point now, int* removed);

// Creates `folder` and every missing folder above it.
FileStatus MakeFolders(FileSystem& files, const std::filesystem::path& folder);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_DATED_COPIES_H_
