// Dated copies of a file, kept in a folder of their own so that a file replaced by every run
// still leaves each of its versions behind. A copy is named after the file and the time it was
// made, in UTC: "plureport.txt" copied at 07:44:34 on 22 December 2026 is
// "plureport-2026-12-22T074434Z.txt" ("_02", "_03" ... after the time when that name is taken),
// so that the names sort in the order the copies were made. A tag after the time tells whose copy
// it is where several programs share one folder ("plureport-2026-12-22T074434Z-scale7.txt"), and
// a copy whose owner has not yet confirmed it carries kUnconfirmedPrefix before the name. A copy
// never replaces a file: it gets the first name nothing holds, by a rename that refuses an
// existing name. A bound keeps the newest copies, by number or by age.
#ifndef VELKCONS_PLATFORM_DATED_COPIES_H_
#define VELKCONS_PLATFORM_DATED_COPIES_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// Before the name of a copy that is not confirmed yet: the report's copy before the scale has
// cleared the totals it holds.
inline constexpr std::string_view kUnconfirmedPrefix = "uncleared-";

// How one copy's name is told from another's made from the same file in the same second.
struct CopyLabel {
  int number = 1;   // up to 99, "_NN" when above 1
  std::string tag;  // as CopyTag gives it; empty for none
  bool unconfirmed = false;
};

// `owner` as a tag: letters, digits, "." and "-" stay, anything else becomes "-", and at most 63
// characters are taken.
std::string CopyTag(std::string_view owner);

// The copy's name: kUnconfirmedPrefix when unconfirmed, `file_name`'s stem, "-", the UTC time as
// YYYY-MM-DDTHHMMSSZ, the number, "-" and the tag when there is one, and the extension.
std::filesystem::path DatedCopyName(const std::filesystem::path& file_name,
                                    std::chrono::system_clock::time_point time,
                                    const CopyLabel& label = {});

// A dated copy written from bytes as they come, so that it holds what was written and not what a
// file of that name holds later. Nothing shows under a dated name until Place; a copy that is not
// placed leaves nothing behind.
class DatedCopy {
 public:
  DatedCopy(FileSystem& files, std::filesystem::path folder, std::filesystem::path file_name,
            std::string tag = {});
  ~DatedCopy();
  DatedCopy(const DatedCopy&) = delete;
  DatedCopy& operator=(const DatedCopy&) = delete;

  // Starts the copy in the existing folder: a temporary file named after the copy of `time`.
  Status Open(std::chrono::system_clock::time_point time);
  // Where the bytes go.
  // REQUIRES: Open succeeded.
  WriteStream& stream() { return *stream_; }
  // Makes the copy durable and gives it the first free dated name for `time`, marked when
  // `unconfirmed`; a failure of the stream shows here, and so does a second in which all 99
  // numbers are taken (File exists).
  // REQUIRES: Open succeeded, and Place did not.
  Status Place(std::chrono::system_clock::time_point time, bool unconfirmed);
  // Takes the mark off a copy placed unconfirmed: the first free name without it. Nothing to do
  // for a copy placed confirmed.
  // REQUIRES: Place succeeded.
  Status Confirm();
  // The copy's path once placed; before, the name it would take first.
  const std::filesystem::path& path() const { return path_; }

 private:
  // Renames `from` to the first free name of `time` from `label`'s number on.
  Status Name(const std::filesystem::path& from, CopyLabel label);

  FileSystem& files_;
  std::filesystem::path folder_;
  std::filesystem::path file_name_;
  std::chrono::system_clock::time_point time_;
  CopyLabel label_;
  std::unique_ptr<WriteStream> stream_;
  std::filesystem::path temporary_;
  std::filesystem::path path_;
  bool placed_ = false;
};

// Copies the regular file `source` into the existing `folder` as a placed DatedCopy for `time`.
// `copy` gets the copy's path (the name it would have taken when it failed).
Status KeepDatedCopy(FileSystem& files, const std::filesystem::path& source,
                         const std::filesystem::path& folder,
                         std::chrono::system_clock::time_point time, std::filesystem::path* copy);

// The dated copies of `file_name` in `folder`, newest first (by their stamps and numbers),
// marked or not. A folder of more than 100000 entries is not listed (an error).
Status ListDatedCopies(FileSystem& files, const std::filesystem::path& folder,
                           const std::filesystem::path& file_name,
                           std::vector<std::filesystem::path>* copies);

// Which copies pruning looks at, besides the bound.
struct PruneScope {
  // Only copies with this tag, and those with none (made before copies had tags, whose owner
  // cannot be told), are removed; copies with another tag are someone else's.
  std::string tag;
  // Never removed, whatever their dates say: the copies this run made.
  std::vector<std::filesystem::path> keep;
};

// Removes the dated copies of `file_name` in `folder`, confirmed or not, that `bound` does not
// keep, measured at `now`; the newest copy always stays, and nothing that is not such a copy is
// touched. `removed` gets how many went.
Status PruneDatedCopies(FileSystem& files, const std::filesystem::path& folder,
                            const std::filesystem::path& file_name, const CopyBound& bound,
                            std::chrono::system_clock::time_point now, int* removed,
                            const PruneScope& scope = {});

// Removes the temporaries of copies of `file_name` in `folder` that programs no longer running
// left behind (a kill while a copy was written). A missing folder holds none: no error.
Status RemoveStaleCopyTemporaries(FileSystem& files, const std::filesystem::path& folder,
                                      const std::filesystem::path& file_name);

// Creates `folder` and every missing folder above it.
Status MakeFolders(FileSystem& files, const std::filesystem::path& folder);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_DATED_COPIES_H_
