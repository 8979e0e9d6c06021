#include "fleet/run_archive.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "platform/paths.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;

constexpr size_t kStampSize = 16;  // "20261222T013000Z"
// A scale's folder holds its files and a few runs' copies; a results folder a few thousand.
constexpr size_t kMaxFolderEntries = 1000000;

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The number in `text`, which must be all digits.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return value;
}

// The stamp in `name` when it is a dated name of `kind`.
std::optional<std::string_view> StampIn(std::string_view name, const DatedName& kind) {
  if (name.size() != kind.prefix.size() + kStampSize + kind.suffix.size() ||
      !name.starts_with(kind.prefix) || !name.ends_with(kind.suffix)) {
    return std::nullopt;
  }
  const std::string_view stamp = name.substr(kind.prefix.size(), kStampSize);
  if (!ParseRunStamp(stamp)) return std::nullopt;
  return stamp;
}

}  // namespace

bool ParseKeepRule(std::string_view text, KeepRule* rule) {
  KeepRule parsed;
  if (text.ends_with('d')) {
    parsed.unit = KeepRule::Unit::kDays;
    text.remove_suffix(1);
  }
  const std::optional<int> count = text.size() <= 6 ? Digits(text) : std::nullopt;
  if (!count || *count > kMaxKeep) return false;
  parsed.count = *count;
  *rule = parsed;
  return true;
}

std::optional<SystemTime> ParseRunStamp(std::string_view stamp) {
  if (stamp.size() != kStampSize || stamp[8] != 'T' || stamp[15] != 'Z') return std::nullopt;
  const auto year = Digits(stamp.substr(0, 4));
  const auto month = Digits(stamp.substr(4, 2));
  const auto day = Digits(stamp.substr(6, 2));
  const auto hour = Digits(stamp.substr(9, 2));
  const auto minute = Digits(stamp.substr(11, 2));
  const auto second = Digits(stamp.substr(13, 2));
  if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

std::string WithStamp(std::string_view name, std::string_view stamp) {
  std::string result;
  for (size_t at = name.find(kDatePlaceholder); at != std::string_view::npos;
       at = name.find(kDatePlaceholder)) {
    result.append(name.substr(0, at)).append(stamp);
    name.remove_prefix(at + kDatePlaceholder.size());
  }
  return result.append(name);
}

std::optional<DatedName> DatedNameOfPattern(std::string_view file_name) {
  const size_t at = file_name.find(kDatePlaceholder);
  if (at == std::string_view::npos ||
      file_name.find(kDatePlaceholder, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return DatedName{std::string(file_name.substr(0, at)),
                   std::string(file_name.substr(at + kDatePlaceholder.size()))};
}

DatedName DatedNameOf(std::string_view file_name) {
  const size_t dot = std::min(file_name.find('.'), file_name.size());
  return DatedName{std::string(file_name.substr(0, dot)) + ".", std::string(file_name.substr(dot))};
}

FileStatus RemoveOldRuns(FileSystem& files, const std::string& folder,
                         const std::vector<DatedName>& kinds, const KeepRule& rule,
                         std::string_view now) {
  const fs::path where = PathOf(folder);
  std::vector<fs::path> entries;
  FileStatus status = files.ListFolder(where, &entries, kMaxFolderEntries);
  if (!status.ok()) return status;
  std::map<std::string, std::vector<std::string>, std::greater<>> runs;  // newest first
  for (const fs::path& entry : entries) {
    const std::string name = PathText(entry);
    for (const DatedName& kind : kinds) {
      if (const auto stamp = StampIn(name, kind)) {
        runs[std::string(*stamp)].push_back(name);
        break;
      }
    }
  }
  const std::optional<SystemTime> now_time = ParseRunStamp(now);
  size_t kept = 0;
  for (const auto& [stamp, names] : runs) {
    bool keep = stamp == now && !rule.none();
    if (rule.unit == KeepRule::Unit::kRuns) {
      keep = keep || kept < static_cast<size_t>(rule.count);
    } else {
      // A run from after `now` (a clock set back since) is young, not old.
      keep = keep || !now_time || *ParseRunStamp(stamp) > *now_time - days(rule.count);
    }
    if (keep) {
      ++kept;
      continue;
    }
    for (const std::string& name : names) {
      const FileStatus removed = files.RemoveFile(where / PathOf(name));
      if (status.ok()) status = removed;
    }
  }
  return status;
}

bool KeepRun(FileSystem& files, const std::string& folder,
             const std::vector<std::string>& file_names, const KeepRule& rule,
             std::string_view stamp, std::string* error) {
  const fs::path where = PathOf(folder);
  std::vector<DatedName> kinds;
  for (const std::string& name : file_names) {
    const DatedName kind = DatedNameOf(name);
    kinds.push_back(kind);
    const fs::path from = where / PathOf(name);
    if (rule.none() || !FileExists(files, from)) continue;
    const fs::path to = where / PathOf(kind.prefix + std::string(stamp) + kind.suffix);
    const FileStatus copied = CopyFileContents(files, from, to);
    if (!copied.ok()) {
      *error = PathText(to) + ": " + copied.Message();
      return false;
    }
  }
  const FileStatus removed = RemoveOldRuns(files, folder, kinds, rule, stamp);
  if (!removed.ok()) *error = folder + ": " + removed.Message();
  return removed.ok();
}

}  // namespace velk::fleet
