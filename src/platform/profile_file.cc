#include "platform/profile_file.h"

#include <array>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/profile_text.h"

namespace velk {

using profile_text::DecodeFileText;
using profile_text::FoldName;
using profile_text::ForEachLine;
using profile_text::IsBlank;
using profile_text::kMaxFileSize;
using profile_text::LineKind;
using profile_text::ParsedLine;
using profile_text::ParseLine;
using profile_text::Trim;
using profile_text::Unquote;

namespace {

// The parse cache keeps this many files, each at most this large.
constexpr size_t kMaxCachedFiles = 8;
constexpr size_t kMaxCachedFileSize = size_t{8} << 20;

std::string_view CutToBuffer(std::string_view s) { return s.substr(0, kProfileBufferSize - 1); }

// A key's unquoted value and the line it is on, counted from 1.
struct KeyValue {
  std::string value;
  int64_t line = 0;
};
using KeyMap = std::unordered_map<std::string, KeyValue>;  // folded key -> its value

struct ParsedProfile {
  std::unordered_map<std::string, KeyMap> sections;  // folded section name -> its keys
};

ParsedProfile ParseProfile(std::string_view bytes) {
  const std::string text = DecodeFileText(bytes);
  ParsedProfile profile;
  KeyMap* current = nullptr;  // null before the first section and inside a repeated one
  int64_t number = 0;
  ForEachLine(text, [&](std::string_view line, std::string_view) {
    ++number;
    const ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::kSection) {
      auto [it, inserted] = profile.sections.try_emplace(FoldName(parsed.name));
      current = inserted ? &it->second : nullptr;
    } else if (parsed.kind == LineKind::kKey && current != nullptr) {
      current->try_emplace(FoldName(parsed.name),
                           KeyValue{std::string(Unquote(parsed.value)), number});
    }
  });
  return profile;
}

struct CacheEntry {
  std::filesystem::path path;
  std::string bytes;
  ParsedProfile profile;
};

// Most recently used first. A parse is reused only while the file's bytes are identical, so a
// change on disk is always seen, however quickly it follows and whoever made it.
struct ProfileCache {
  std::mutex mutex;
  std::list<CacheEntry> entries;
};

ProfileCache& Cache() {
  static ProfileCache cache;
  return cache;
}

std::optional<KeyValue> FindValue(const ParsedProfile& profile, const std::string& section,
                                  const std::string& key) {
  const auto section_it = profile.sections.find(section);
  if (section_it == profile.sections.end()) return std::nullopt;
  const auto key_it = section_it->second.find(key);
  if (key_it == section_it->second.end()) return std::nullopt;
  return key_it->second;
}

// The unquoted, uncut value of the key, or nothing when the file, section or key is missing. A
// file that cannot be read counts as missing, as the profile rules say (profile_file.h).
std::optional<KeyValue> LookUp(FileSystem& files, const std::filesystem::path& path,
                               std::string_view section, std::string_view key) {
  std::string bytes;
  if (!files.ReadFile(path, &bytes, kMaxFileSize).ok()) return std::nullopt;
  const std::string folded_section = FoldName(Trim(section));
  const std::string folded_key = FoldName(Trim(key));
  if (bytes.size() > kMaxCachedFileSize) {
    return FindValue(ParseProfile(bytes), folded_section, folded_key);
  }

  ProfileCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.entries.begin();
  while (it != cache.entries.end() && it->path != path) ++it;
  if (it != cache.entries.end() && it->bytes == bytes) {
    cache.entries.splice(cache.entries.begin(), cache.entries, it);
  } else {
    if (it != cache.entries.end()) cache.entries.erase(it);
    ParsedProfile profile = ParseProfile(bytes);
    cache.entries.push_front(CacheEntry{path, std::move(bytes), std::move(profile)});
    if (cache.entries.size() > kMaxCachedFiles) cache.entries.pop_back();
  }
  return FindValue(cache.entries.front().profile, folded_section, folded_key);
}

// GetPrivateProfileInt's reading: blanks, one sign, then decimal numerals or "0x" and
// hexadecimal digits up to the first other character, modulo 2^32.
int32_t ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  if (text.substr(i).starts_with("0x")) {
    for (i += 2; i < text.size(); ++i) {
      const char c = text[i];
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      value = value * 16 + digit;
    }
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace

std::string ReadProfileString(FileSystem& files, const std::filesystem::path& path,
                              std::string_view section, std::string_view key,
                              std::string_view default_value) {
  const std::optional<KeyValue> value = LookUp(files, path, section, key);
  if (value) return std::string(CutToBuffer(value->value));
  size_t end = default_value.size();
  while (end > 0 && (default_value[end - 1] == ' ' || default_value[end - 1] == '\t')) --end;
  return std::string(CutToBuffer(default_value.substr(0, end)));
}

int32_t ReadProfileInt(FileSystem& files, const std::filesystem::path& path,
                       std::string_view section, std::string_view key, int32_t default_value) {
  const std::optional<KeyValue> value = LookUp(files, path, section, key);
  if (!value || value->value.empty()) return default_value;
  return ParseProfileInt(CutToBuffer(value->value));
}

std::vector<ProfileLine> ListProfileLines(FileSystem& files, const std::filesystem::path& path) {
  std::vector<ProfileLine> lines;
  std::string bytes;
  if (!files.ReadFile(path, &bytes, kMaxFileSize).ok()) return lines;
  std::string section;
  int64_t number = 0;
  ForEachLine(DecodeFileText(bytes), [&](std::string_view line, std::string_view) {
    ++number;
    const ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::kSection) {
      section = std::string(parsed.name);
      lines.push_back({number, section, "", ""});
    } else if (parsed.kind == LineKind::kKey) {
      lines.push_back({number, section, std::string(parsed.name),
                       std::string(CutToBuffer(Unquote(parsed.value)))});
    }
  });
  return lines;
}

bool SameProfileName(std::string_view a, std::string_view b) {
  return FoldName(Trim(a)) == FoldName(Trim(b));
}

int64_t ProfileKeyLine(FileSystem& files, const std::filesystem::path& path,
                       std::string_view section, std::string_view key) {
  const std::optional<KeyValue> value = LookUp(files, path, section, key);
  return value ? value->line : 0;
}

}  // namespace velk
