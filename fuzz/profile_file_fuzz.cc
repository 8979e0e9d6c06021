// The profile-file reader and editor on any file content.
//
// Input: a byte that gives the number of writes (1 to 4), then for each write a section name, a
// key name and a value, each ended by a NUL byte, then the file's bytes. The file is read (a few
// keys that the sections look up, and the fuzzed keys), then the keys are written with one
// ProfileEditor and saved at once, as the label files are. Properties:
// - every text value read has at most 99 characters;
// - the save succeeds, and each written key reads back as last written: blanks at both ends and
//   one pair of quotes removed, cut to 99 characters (for names the file syntax can hold; the
//   callers write fixed names);
// - keys other than the written ones read as before;
// - in a file without a UTF-16 byte order mark, every other line keeps its bytes: the old lines
//   are all there, in order, each unchanged or with a new value after its key, and at most two
//   lines per write were added.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "platform/code_page.h"
#include "platform/profile_editor.h"
#include "platform/profile_file.h"

namespace {

using velk::FileSystem;
using velk::ProfileEditor;
using velk::ReadProfileInt;
using velk::ReadProfileString;

// A scratch file on a memory file system when there is one: the editor syncs every save.
const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = folder + "/velk-profile-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string made = pattern;
    std::atexit([] {
      std::string file = made + "/Label.lbl";
      unlink(file.c_str());
      rmdir(made.c_str());
    });
    return pattern + "/Label.lbl";
  }();
  return path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the text up to the next NUL (or everything) off the front of `input`.
std::string_view TakeField(std::string_view* input) {
  const size_t end = input->find('\0');
  std::string_view field = input->substr(0, end);
  input->remove_prefix(end == std::string_view::npos ? input->size() : end + 1);
  return field;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view CutAtLineBreak(std::string_view s) {
  return s.substr(0, std::min(s.find_first_of(std::string_view("\r\n\0", 3)), s.size()));
}

// What a reader gives for a value written as `value`.
std::string ExpectedReadBack(std::string_view value) {
  std::string_view text = TrimBlanks(CutAtLineBreak(value));
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text.substr(0, velk::kProfileBufferSize - 1));
}

// Names that a key line can hold: a key that starts a comment or a section header, or that
// holds an equals sign, is a different line when read back.
bool KeyLineCanHold(std::string_view key) {
  return key.find('=') == std::string_view::npos && !(key.starts_with(';') || key.starts_with('['));
}

bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Lines with their own line ends: CR LF, LF and CR each end a line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    if (end < text.size()) {
      end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

bool HasLineEnd(std::string_view line) {
  return !line.empty() && (line.back() == '\n' || line.back() == '\r');
}

std::string_view LineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  return HasLineEnd(line) ? line.substr(line.size() - 1) : std::string_view();
}

std::string_view StripUtf8Bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// `after` is `before` with a new value after its key: the key's spelling and the line end kept
// (a last line without a line end may gain CR LF when a key is added after it).
bool IsNewValue(std::string_view before, std::string_view after, bool last) {
  const size_t equals = after.find('=');
  if (equals == std::string_view::npos || before.substr(0, equals) != after.substr(0, equals) ||
      before.find('=') == std::string_view::npos || before.find('=') < equals) {
    return false;
  }
  return LineEnd(after) == LineEnd(before) ||
         (last && LineEnd(before).empty() && LineEnd(after) == "\r\n");
}

// Every old line is in the new text, in order, unchanged or with a new value; `writes` writes
// changed at most that many lines and added at most two lines each.
void CheckOtherLinesKept(std::string_view old_text, std::string_view new_text, size_t writes) {
  const std::vector<std::string> before = Lines(StripUtf8Bom(old_text));
  const std::vector<std::string> after = Lines(StripUtf8Bom(new_text));
  size_t i = 0;
  size_t changed = 0;
  size_t added = 0;
  for (const std::string& line : after) {
    const bool last = i + 1 == before.size();
    if (i < before.size() &&
        (line == before[i] || (last && LineEnd(before[i]).empty() && line == before[i] + "\r\n"))) {
      ++i;
    } else if (i < before.size() && IsNewValue(before[i], line, last)) {
      ++i;
      ++changed;
    } else {
      ++added;
    }
  }
  FUZZ_CHECK(i == before.size());
  FUZZ_CHECK(changed <= writes);
  FUZZ_CHECK(added <= 2 * writes);
}

constexpr std::pair<std::string_view, std::string_view> kProbes[] = {
    {"Scale", "NumberLabel"}, {"PrintFormat", "Width"}, {"PrintFormat", "Price"},
    {"TextData", "Text0"},    {"ShopName", "Name1"},    {"PLU_Data", "Delimiter"},
};

struct Write {
  std::string section;
  std::string key;
  std::string value;
  // The names as the editor takes them.
  std::string_view written_section() const { return TrimBlanks(CutAtLineBreak(section)); }
  std::string_view written_key() const { return TrimBlanks(CutAtLineBreak(key)); }
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Whether a later write may have replaced `write`'s value. Names compare without case, also for
// Cyrillic letters, so a write with a non-ASCII name is treated as possibly replaced.
bool MayBeReplaced(const Write& write, const Write& later) {
  if (!IsAscii(write.written_section()) || !IsAscii(write.written_key()) ||
      !IsAscii(later.written_section()) || !IsAscii(later.written_key())) {
    return true;
  }
  return SameAsciiName(write.written_section(), later.written_section()) &&
         SameAsciiName(write.written_key(), later.written_key());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<Write> writes(data[0] % 4 + 1);
  for (Write& write : writes) {
    write.section = TakeField(&input);
    write.key = TakeField(&input);
    write.value = TakeField(&input);
  }
  const std::string& path = ScratchPath();
  WriteFile(path, input);

  std::vector<std::string> probed;
  for (const auto& [probe_section, probe_key] : kProbes) {
    probed.push_back(ReadProfileString(FileSystem::Default(), path, probe_section, probe_key, "?"));
    FUZZ_CHECK(probed.back().size() < velk::kProfileBufferSize);
    ReadProfileInt(FileSystem::Default(), path, probe_section, probe_key, -1);
  }
  for (const Write& write : writes) {
    FUZZ_CHECK(ReadProfileString(FileSystem::Default(), path, write.section, write.key, "").size() <
               velk::kProfileBufferSize);
    ReadProfileInt(FileSystem::Default(), path, write.section, write.key, 0);
  }

  ProfileEditor editor(FileSystem::Default(), path);
  for (const Write& write : writes) editor.Write(write.section, write.key, write.value);
  FUZZ_CHECK(editor.Save().ok());
  const std::string saved = ReadFile(path);
  FUZZ_CHECK(saved == editor.content());

  bool plain_names = true;
  for (const Write& write : writes)
    plain_names = plain_names && KeyLineCanHold(write.written_key());
  if (plain_names) {
    for (size_t i = 0; i < writes.size(); ++i) {
      bool replaced = false;
      for (size_t j = i + 1; j < writes.size(); ++j) {
        replaced = replaced || MayBeReplaced(writes[i], writes[j]);
      }
      if (replaced) continue;
      FUZZ_CHECK(ReadProfileString(FileSystem::Default(), path, writes[i].written_section(),
                                   writes[i].written_key(),
                                   "\x01?") == ExpectedReadBack(writes[i].value));
    }
    for (size_t i = 0; i < std::size(kProbes); ++i) {
      const auto& [probe_section, probe_key] = kProbes[i];
      bool written = false;
      for (const Write& write : writes) {
        written = written || (SameAsciiName(write.written_section(), probe_section) &&
                              SameAsciiName(write.written_key(), probe_key));
      }
      if (!written) {
        FUZZ_CHECK(ReadProfileString(FileSystem::Default(), path, probe_section, probe_key, "?") ==
                   probed[i]);
      }
    }
  }
  if (!input.starts_with("\xFF\xFE") && !input.starts_with("\xFE\xFF")) {
    CheckOtherLinesKept(input, saved, writes.size());
  }
  return 0;
}
