#include "platform/profile_file.h"

#include <array>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/code_page.h"
#include "platform/paths.h"

namespace velk {
namespace {

// Files larger than this are not profile files: readers see them as empty, editors refuse them.
constexpr size_t kMaxFileSize = size_t{64} << 20;
// The parse cache keeps this many files, each at most this large.
constexpr size_t kMaxCachedFiles = 8;
constexpr size_t kMaxCachedFileSize = size_t{8} << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// What a line is trimmed of at both ends.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view TrimLeft(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  return s.substr(begin);
}

std::string_view TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string_view CutAt(std::string_view s, std::string_view stops) {
  return s.substr(0, std::min(s.find_first_of(stops), s.size()));
}

std::string_view CutAtNul(std::string_view s) { return CutAt(s, std::string_view("\0", 1)); }

// Lower case of Windows-1251 text: ASCII and the Cyrillic letters.
constexpr std::array<unsigned char, 256> MakeLowerCase() {
  std::array<unsigned char, 256> lower{};
  for (int i = 0; i < 256; ++i) lower[i] = static_cast<unsigned char>(i);
  for (int i = 'A'; i <= 'Z'; ++i) lower[i] = static_cast<unsigned char>(i + 32);
  for (int i = 0xC0; i <= 0xDF; ++i) lower[i] = static_cast<unsigned char>(i + 32);
  constexpr std::pair<int, int> kPairs[] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                            {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
                                            {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                                            {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
  for (const auto& [upper, low] : kPairs) lower[upper] = static_cast<unsigned char>(low);
  return lower;
}
constexpr std::array<unsigned char, 256> kLowerCase = MakeLowerCase();

// The form in which section and key names are compared.
std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(kLowerCase[static_cast<unsigned char>(c)]);
  return folded;
}

std::string_view CutToBuffer(std::string_view s) { return s.substr(0, kProfileBufferSize - 1); }

// One pair of matching quotes around a value of at least two characters is removed.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

enum class LineKind { kBlank, kComment, kSection, kKey, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, cut at a NUL
  std::string_view value;  // key value, quotes not yet removed, cut at a NUL
  size_t name_end = 0;     // for a key: where its spelling ends in the untrimmed line
};

// Classifies one line (without its line end).
ParsedLine ParseLine(std::string_view raw) {
  ParsedLine parsed;
  const std::string_view line = Trim(raw);
  if (line.empty()) {
    parsed.kind = LineKind::kBlank;
    return parsed;
  }
  if (line.front() == ';') {
    parsed.kind = LineKind::kComment;
    return parsed;
  }
  if (line.front() == '[') {
    const size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      parsed.kind = LineKind::kSection;
      parsed.name = TrimRight(CutAtNul(Trim(line.substr(1, close - 1))));
      return parsed;
    }
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return parsed;
  const std::string_view key = TrimRight(line.substr(0, equals));
  parsed.kind = LineKind::kKey;
  parsed.name_end = static_cast<size_t>(key.data() - raw.data()) + key.size();
  parsed.name = TrimRight(CutAtNul(key));
  parsed.value = TrimRight(CutAtNul(TrimLeft(line.substr(equals + 1))));
  return parsed;
}

// Calls f(line, line end) for each line; CR LF, LF and CR each end a line.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    size_t next = end;
    if (next < text.size()) {
      next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    }
    f(text.substr(pos, end - pos), text.substr(end, next - end));
    pos = next;
  }
}

// UTF-16 in either byte order; a last odd byte is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  const size_t high = big_endian ? 0 : 1;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1 - high]) |
                                         (static_cast<unsigned char>(bytes[i + high]) << 8)));
  }
  return text;
}

std::string EncodeUtf16(std::u16string_view text, bool big_endian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

std::string Reason(std::string_view verb, const std::filesystem::path& path, std::string_view why) {
  std::string reason = "cannot ";
  reason.append(verb).append(" ").append(PathText(path)).append(": ").append(why);
  return reason;
}

// The file's text in Windows-1251, whatever its encoding on disk.
std::string DecodeFileText(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeBom)) {
    return Utf16ToCp1251(DecodeUtf16(bytes.substr(kUtf16LeBom.size()), false));
  }
  if (bytes.starts_with(kUtf16BeBom)) {
    return Utf16ToCp1251(DecodeUtf16(bytes.substr(kUtf16BeBom.size()), true));
  }
  if (bytes.starts_with(kUtf8Bom)) return Utf8ToCp1251(bytes.substr(kUtf8Bom.size()));
  return std::string(bytes);
}

// ---- Reading --------------------------------------------------------------------------------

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

// The unquoted, uncut value of the key, or nothing when the file, section or key is missing.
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

// ---- Editing --------------------------------------------------------------------------------
//
// The file is held as its lines, each with its own line end. A key inserted into a section goes
// into the `added` list of the slot that holds the section's last key line (or its header), so
// that no insertion ever moves another line's position and the index stays valid.

namespace {

enum class Encoding { kBytes, kUtf8, kUtf16Le, kUtf16Be };

struct LinePos {
  size_t slot = 0;
  size_t part = 0;  // 0: the slot's own line; n: its n-th added line
};

struct Slot {
  std::string line;  // with its line end
  std::vector<std::string> added;
};

struct SectionIndex {
  LinePos anchor;                                 // last key line, or the header
  std::unordered_map<std::string, LinePos> keys;  // folded key -> its first line
};

std::string_view LineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\r') || line.ends_with('\n')) return line.substr(line.size() - 1);
  return {};
}

}  // namespace

struct ProfileEditor::State {
  Encoding encoding = Encoding::kBytes;
  bool existed = false;
  bool content_stale = true;
  std::vector<Slot> slots;
  std::unordered_map<std::string, SectionIndex> sections;  // first of each name only

  std::string& At(LinePos pos) {
    Slot& slot = slots[pos.slot];
    return pos.part == 0 ? slot.line : slot.added[pos.part - 1];
  }

  // Names in the working text are Windows-1251 or, for a file with a byte order mark, UTF-8.
  std::string Fold(std::string_view name) const {
    return FoldName(encoding == Encoding::kBytes ? std::string(name) : Utf8ToCp1251(name));
  }
  std::string Encode(std::string_view text) const {
    return encoding == Encoding::kBytes ? std::string(text) : Cp1251ToUtf8(text);
  }

  void Load(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with(kUtf16LeBom)) {
      encoding = Encoding::kUtf16Le;
      text = Utf16ToUtf8(DecodeUtf16(bytes.substr(kUtf16LeBom.size()), false));
    } else if (bytes.starts_with(kUtf16BeBom)) {
      encoding = Encoding::kUtf16Be;
      text = Utf16ToUtf8(DecodeUtf16(bytes.substr(kUtf16BeBom.size()), true));
    } else if (bytes.starts_with(kUtf8Bom)) {
      encoding = Encoding::kUtf8;
      text = bytes.substr(kUtf8Bom.size());
    } else {
      text = bytes;
    }
    SectionIndex* current = nullptr;
    ForEachLine(text, [&](std::string_view line, std::string_view end) {
      const LinePos pos{slots.size(), 0};
      slots.push_back(Slot{std::string(line.data(), line.size() + end.size()), {}});
      const ParsedLine parsed = ParseLine(line);
      if (parsed.kind == LineKind::kSection) {
        auto [it, inserted] = sections.try_emplace(Fold(parsed.name));
        current = inserted ? &it->second : nullptr;
        if (current != nullptr) current->anchor = pos;
      } else if (parsed.kind == LineKind::kKey && current != nullptr) {
        current->keys.try_emplace(Fold(parsed.name), pos);
        current->anchor = pos;
      }
    });
  }

  std::string Assemble() const {
    std::string text;
    for (const Slot& slot : slots) {
      text += slot.line;
      for (const std::string& line : slot.added) text += line;
    }
    switch (encoding) {
      case Encoding::kBytes:
        return text;
      case Encoding::kUtf8:
        return std::string(kUtf8Bom) + text;
      case Encoding::kUtf16Le:
        return std::string(kUtf16LeBom) + EncodeUtf16(Utf8ToUtf16(text), false);
      case Encoding::kUtf16Be:
        return std::string(kUtf16BeBom) + EncodeUtf16(Utf8ToUtf16(text), true);
    }
    return text;
  }

  // The last line of the text, or null when the text is empty.
  std::string* LastLine() {
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
      if (!it->added.empty()) return &it->added.back();
      if (!it->line.empty()) return &it->line;
    }
    return nullptr;
  }
};

ProfileEditor::ProfileEditor(FileSystem& files, std::filesystem::path path)
    : files_(&files), path_(std::move(path)), state_(std::make_unique<State>()) {
  std::string bytes;
  const FileStatus status = files.ReadFile(path_, &bytes, kMaxFileSize);
  if (status.ok()) {
    state_->existed = true;
    state_->Load(bytes);
  } else if (!status.missing()) {
    load_error_ = Reason("read", path_, status.Reason());
  }
}

ProfileEditor::~ProfileEditor() = default;
ProfileEditor::ProfileEditor(ProfileEditor&&) noexcept = default;
ProfileEditor& ProfileEditor::operator=(ProfileEditor&&) noexcept = default;

const std::string& ProfileEditor::content() const {
  if (state_->content_stale) {
    content_ = state_->Assemble();
    state_->content_stale = false;
  }
  return content_;
}

void ProfileEditor::Write(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view kLineBreaks("\r\n\0", 3);
  section = Trim(CutAt(section, kLineBreaks));
  key = Trim(CutAt(key, kLineBreaks));
  value = CutAt(value, kLineBreaks);
  State& state = *state_;
  const std::string key_line = state.Encode(key) + "=" + state.Encode(value);

  auto section_it = state.sections.find(FoldName(section));
  if (section_it == state.sections.end()) {
    std::string* last = state.LastLine();
    if (last != nullptr && LineEnd(*last).empty()) *last += "\r\n";
    const LinePos pos{state.slots.size() + 1, 0};
    state.slots.push_back(Slot{"[" + state.Encode(section) + "]\r\n", {}});
    state.slots.push_back(Slot{key_line + "\r\n", {}});
    SectionIndex& index = state.sections[FoldName(section)];
    index.anchor = pos;
    index.keys.emplace(FoldName(key), pos);
  } else {
    SectionIndex& index = section_it->second;
    const std::string folded_key = FoldName(key);
    const auto key_it = index.keys.find(folded_key);
    if (key_it != index.keys.end()) {
      std::string& line = state.At(key_it->second);
      const std::string_view end = LineEnd(line);
      const ParsedLine parsed =
          ParseLine(std::string_view(line).substr(0, line.size() - end.size()));
      std::string replaced = line.substr(0, parsed.name_end);
      replaced.append("=").append(state.Encode(value)).append(end);
      if (replaced == line) return;
      line = std::move(replaced);
    } else {
      std::string& anchor = state.At(index.anchor);
      if (LineEnd(anchor).empty()) anchor += "\r\n";
      Slot& slot = state.slots[index.anchor.slot];
      slot.added.push_back(key_line + "\r\n");
      index.anchor = LinePos{index.anchor.slot, slot.added.size()};
      index.keys.emplace(folded_key, index.anchor);
    }
  }
  changed_ = true;
  state.content_stale = true;
  pending_.reset();
}

bool ProfileEditor::Prepare(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (!load_error_.empty()) {
    *error = load_error_;
    return false;
  }
  pending_.reset();
  if (!changed_ && state_->existed) return true;
  std::unique_ptr<WriteStream> stream;
  FileStatus status = files_->OpenReplace(path_, &stream);
  if (status.ok()) status = stream->Append(content());
  if (status.ok()) status = stream->Finish();
  if (!status.ok()) {
    *error = Reason("write", path_, status.Reason());
    return false;
  }
  pending_ = std::move(stream);
  return true;
}

bool ProfileEditor::Save(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (!pending_ && !Prepare(error)) return false;
  if (!pending_) return true;
  const FileStatus status = pending_->Commit();
  pending_.reset();
  if (!status.ok()) {
    *error = Reason("write", path_, status.Reason());
    return false;
  }
  changed_ = false;
  state_->existed = true;
  return true;
}

}  // namespace velk
