/*
 * Turns a file and a moment into a dated name, reads such names back, and writes, lists and prunes
 * the files that carry them. DatedCopyName and ParseCopyName must agree on one format, since
 * listing, pruning and the removal of leftovers pick files by parsing their names alone. A
 * DatedCopy goes through Open, writes to its stream, Place and, when marked, Confirm;
 * KeepDatedCopy runs the unmarked path for a file on disk. Pruning and cleaning go on after a
 * failed removal and report the first failure.
 */
#include "platform/dated_copies.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/temporary_name.h"
#include "platform/utc_time.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using Native = fs::path::string_type;

// A folder with more entries than this is not listed: pruning then leaves it alone.
constexpr size_t kMaxFolderEntries = 100'000;
// Copies made within one second get numbers up to this.
constexpr int kMaxNumber = 99;
constexpr size_t kCopyChunk = 64 * 1024;
constexpr int32_t kMaxBound = 999'999;

// The digits of `text` from `pos`, `count` of them, as a number; nothing when one is no digit.
std::optional<int> Digits(std::string_view text, size_t pos, size_t count) {
  // Too short a text gives nothing, so the loop stays inside it. Callers ask for at most six
  // digits, which an int holds.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

constexpr size_t kMaxTagSize = 63;

bool IsTagCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

struct CopyName {
  std::chrono::sys_seconds time;
  CopyLabel label;
  fs::path name;
};

// The time, number and tag of a stamp with its optional "_NN" and "-tag", as DatedCopyName
// writes them.
std::optional<CopyName> ParseStamp(std::string_view text) {
  using namespace std::chrono;
  // Length of "2026-12-22T074434Z": ten for the date, then T, six digits and Z.
  constexpr size_t kStampSize = 18;
  if (text.size() < kStampSize || text.substr(4, 1) != "-" || text.substr(7, 1) != "-" ||
      text.substr(10, 1) != "T" || text.substr(17, 1) != "Z") {
    return std::nullopt;
  }
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  const auto h = Digits(text, 11, 2), mi = Digits(text, 13, 2), s = Digits(text, 15, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                            day(static_cast<unsigned>(*d))};
  // Refuses dates the calendar lacks, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  CopyName copy;
  copy.time = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
  std::string_view rest = text.substr(kStampSize);
  if (rest.starts_with('_')) {
    const auto number = Digits(rest, 1, 2);
    // DatedCopyName writes no number for the first copy, so "_00" and "_01" are not its names.
    if (!number || *number < 2) return std::nullopt;
    copy.label.number = *number;
    rest.remove_prefix(3);
  }
  if (rest.empty()) return copy;
  // At least one character must follow the dash. This also refuses a third digit: "_023" leaves
  // "3", which has no dash.
  if (rest.size() < 2 || rest.size() > 1 + kMaxTagSize || rest[0] != '-') return std::nullopt;
  rest.remove_prefix(1);
  if (!std::all_of(rest.begin(), rest.end(), IsTagCharacter)) return std::nullopt;
  copy.label.tag = rest;
  return copy;
}

// When `name` is a dated copy of `file_name`: its time and label.
std::optional<CopyName> ParseCopyName(const fs::path& name, const fs::path& file_name) {
  Native text = name.native();
  const Native mark(kUnconfirmedPrefix.begin(), kUnconfirmedPrefix.end());
  const bool unconfirmed = text.starts_with(mark);
  if (unconfirmed) text.erase(0, mark.size());
  Native prefix = file_name.stem().native();
  prefix.push_back('-');
  const Native extension = file_name.extension().native();
  // The length check keeps prefix and extension from sharing characters: for plureport.txt they
  // need 10 + 4, and what lies between is the stamp.
  if (text.size() < prefix.size() + extension.size() || !text.starts_with(prefix) ||
      !text.ends_with(extension)) {
    return std::nullopt;
  }
  std::string stamp;
  for (size_t i = prefix.size(); i < text.size() - extension.size(); ++i) {
    const auto code = static_cast<std::make_unsigned_t<Native::value_type>>(text[i]);
    if (code < 0x20 || code > 0x7E) return std::nullopt;
    stamp.push_back(static_cast<char>(text[i]));
  }
  std::optional<CopyName> copy = ParseStamp(stamp);
  if (!copy) return std::nullopt;
  copy->label.unconfirmed = unconfirmed;
  copy->name = name;
  return copy;
}

}  // namespace

// Trims, takes a trailing "d" as the unit, then needs bare digits. " 90d " becomes "90" with days
// set; "d" leaves nothing and "3 d" leaves "3 ", so both are refused. The length is checked before
// Digits, whose sum could overflow on a longer text.
std::optional<CopyBound> ParseCopyBound(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const bool days = !text.empty() && text.back() == 'd';
  if (days) text.remove_suffix(1);
  if (text.empty() || text.size() > 6) return std::nullopt;
  const std::optional<int> value = Digits(text, 0, text.size());
  if (!value || *value > kMaxBound) return std::nullopt;
  CopyBound bound;
  (days ? bound.days : bound.copies) = *value;
  return bound;
}

std::string CopyTag(std::string_view owner) {
  std::string tag(owner.substr(0, kMaxTagSize));
  for (char& c : tag) {
    if (!IsTagCharacter(c)) c = '-';
  }
  return tag;
}

fs::path DatedCopyName(const fs::path& file_name, system_clock::time_point time,
                       const CopyLabel& label) {
  // Parts are joined with += and not /, which would start a new folder level.
  fs::path name = label.unconfirmed ? fs::path(std::string(kUnconfirmedPrefix)) : fs::path();
  name += file_name.stem();
  name += "-" + IsoUtcTime(time, "");
  if (label.number > 1) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02d", label.number);
    name += suffix;
  }
  if (!label.tag.empty()) name += "-" + label.tag;
  name += file_name.extension();
  return name;
}

DatedCopy::DatedCopy(FileSystem& files, fs::path folder, fs::path file_name, std::string tag)
    : files_(files), folder_(std::move(folder)), file_name_(std::move(file_name)) {
  label_.tag = CopyTag(tag);
}

DatedCopy::~DatedCopy() {
  // The stream goes first, since some systems refuse to remove a file that is still open.
  stream_.reset();
  if (!placed_ && !temporary_.empty()) files_.RemoveFile(temporary_);
}

Status DatedCopy::Open(system_clock::time_point time) {
  // Set before the file is opened, so path() names the intended copy even when opening fails.
  path_ = folder_ / DatedCopyName(file_name_, time, label_);
  return files_.OpenTemporary(path_, &stream_, &temporary_);
}

Status DatedCopy::Place(system_clock::time_point time, bool unconfirmed) {
  // Commit comes before the rename, so a stream that failed gets no dated name and its temporary
  // is left to the destructor.
  Status status = stream_->Commit();
  if (!status.ok()) return status;
  // Name builds its targets from time_, so this must be set first; Confirm later reuses the same
  // time.
  time_ = time;
  CopyLabel label = label_;
  label.unconfirmed = unconfirmed;
  status = Name(temporary_, label);
  placed_ = status.ok();
  return status;
}

Status DatedCopy::Confirm() {
  if (!label_.unconfirmed) return Status();
  // Numbering goes on from the number the marked copy got. A marked Z copy becomes Z_02 when the
  // unmarked Z name is taken.
  CopyLabel label = label_;
  label.unconfirmed = false;
  return Name(path_, label);
}

// Lets the rename itself decide whether a name is free, so no other program can take it between a
// check and the move. Only a taken name leads to the next number; any other failure ends the
// search. path_ and label_ change only after success, so a failed Confirm leaves the copy known by
// its marked name.
Status DatedCopy::Name(const fs::path& from, CopyLabel label) {
  for (; label.number <= kMaxNumber; ++label.number) {
    const fs::path target = folder_ / DatedCopyName(file_name_, time_, label);
    const Status renamed = files_.RenameNew(from, target);
    if (renamed.code() == std::errc::file_exists) continue;
    if (renamed.ok()) {
      path_ = target;
      label_ = label;
    }
    return renamed;
  }
  return Status::Error("name the copy", std::errc::file_exists);
}

Status KeepDatedCopy(FileSystem& files, const fs::path& source, const fs::path& folder,
                         system_clock::time_point time, fs::path* copy) {
  std::unique_ptr<ReadStream> in;
  Status status = files.OpenRead(source, &in);
  if (!status.ok()) return status;
  DatedCopy kept(files, folder, source.filename());
  status = kept.Open(time);
  *copy = kept.path();
  if (!status.ok()) return status;
  std::vector<char> chunk(kCopyChunk);
  // Ends on a read of zero bytes. An early return destroys kept, which removes the unfinished
  // temporary.
  for (;;) {
    size_t got = 0;
    status = in->Read(chunk.data(), chunk.size(), &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    status = kept.stream().Append(std::string_view(chunk.data(), got));
    if (!status.ok()) return status;
  }
  status = kept.Place(time, false);
  *copy = kept.path();
  return status;
}

namespace {

// The dated copies of `file_name` in `folder`, newest first.
Status NewestFirst(FileSystem& files, const fs::path& folder, const fs::path& file_name,
                       std::vector<CopyName>* copies) {
  std::vector<fs::path> names;
  Status status = files.ListFolder(folder, &names, kMaxFolderEntries);
  if (!status.ok()) return status;
  for (const fs::path& name : names) {
    if (std::optional<CopyName> copy = ParseCopyName(name, file_name)) copies->push_back(*copy);
  }
  // The number breaks ties within a second: Z_02 comes before Z. Copies that differ only in tag or
  // mark have no set order.
  std::sort(copies->begin(), copies->end(), [](const CopyName& a, const CopyName& b) {
    return std::tie(a.time, a.label.number) > std::tie(b.time, b.label.number);
  });
  return status;
}

}  // namespace

Status ListDatedCopies(FileSystem& files, const fs::path& folder, const fs::path& file_name,
                           std::vector<fs::path>* copies) {
  std::vector<CopyName> found;
  const Status status = NewestFirst(files, folder, file_name, &found);
  for (const CopyName& copy : found) copies->push_back(folder / copy.name);
  return status;
}

Status PruneDatedCopies(FileSystem& files, const fs::path& folder, const fs::path& file_name,
                            const CopyBound& bound, system_clock::time_point now, int* removed,
                            const PruneScope& scope) {
  *removed = 0;
  std::vector<CopyName> copies;
  Status status = NewestFirst(files, folder, file_name, &copies);
  if (!status.ok()) return status;
  // Copies with another tag are another scale's.
  std::erase_if(copies, [&scope](const CopyName& copy) {
    // Dropped before counting, so they use up no place in the bound.
    return !copy.label.tag.empty() && copy.label.tag != scope.tag;
  });
  const auto oldest_kept = now - std::chrono::days(bound.days);
  // Starts at 1, so the newest copy stays whatever the bound; a bound of 3 copies makes index 3
  // the first to go.
  for (size_t i = 1; i < copies.size(); ++i) {
    const bool too_many = bound.copies > 0 && i >= static_cast<size_t>(bound.copies);
    // Strictly older: with a bound of two days, a copy exactly two days old stays.
    const bool too_old = bound.days > 0 && copies[i].time < oldest_kept;
    if (!too_many && !too_old) continue;
    // A clock set back dates this run's copy before older ones; it still stays.
    const fs::path path = folder / copies[i].name;
    // Compared as written, so keep must spell the folder the way the folder argument does.
    if (std::find(scope.keep.begin(), scope.keep.end(), path) != scope.keep.end()) continue;
    const Status gone = files.RemoveFile(path);
    if (gone.ok()) {
      ++*removed;
    } else if (status.ok()) {
      // A failed removal does not stop the others; the first failure is what the caller gets.
      status = gone;
    }
  }
  return status;
}

Status RemoveStaleCopyTemporaries(FileSystem& files, const fs::path& folder,
                                      const fs::path& file_name) {
  std::vector<fs::path> names;
  Status status = files.ListFolder(folder, &names, kMaxFolderEntries);
  if (status.missing()) return Status();
  if (!status.ok()) return status;
  std::set<fs::path> targets;
  for (const fs::path& name : names) {
    std::optional<fs::path> target = TemporaryTarget(name);
    // The target must itself be a dated copy's name; a temporary of plureport.txt itself is not
    // touched.
    if (target && ParseCopyName(*target, file_name)) targets.insert(*target);
  }
  // The file system knows which programs still run; their temporaries stay.
  for (const fs::path& target : targets) {
    const Status removed = files.RemoveStaleTemporaries(folder / target);
    if (!removed.ok() && status.ok()) status = removed;
  }
  return status;
}

// Walks up from folder to the first level that exists, then creates the missing ones from the top
// down, since a folder needs its parent. Nothing is created before the walk has ended, so a file
// in the way leaves no half-made path. An empty folder means nothing to do.
Status MakeFolders(FileSystem& files, const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path level = folder; !level.empty(); level = level.parent_path()) {
    FileInfo info;
    const Status looked = files.Stat(level, &info);
    if (!looked.ok()) return looked;
    if (info.kind == FileKind::kFolder) break;
    if (info.kind != FileKind::kMissing) {
      return Status::Error("create the folder", std::errc::not_a_directory);
    }
    missing.push_back(level);
    // The root is its own parent; without this the loop would not end there.
    if (level == level.parent_path()) break;
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    const Status made = files.MakeFolder(*level);
    if (!made.ok()) return made;
  }
  return Status();
}

}  // namespace velk
