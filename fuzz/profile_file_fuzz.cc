// The profile-file reader and editor on any file content.
//
// Input: a section name, a key name and a value, each ended by a NUL byte, then the file's bytes.
// The file is read (a few keys that the sections look up, and the fuzzed key), then the key is
// written with ProfileEditor and saved. Properties:
// - every text value read has at most 99 characters;
// - the save succeeds, and the written key reads back as written: blanks at both ends and one
//   pair of quotes removed, cut to 99 characters (for names the file syntax can hold);
// - keys other than the written one read as before (when the key name is one a key line can
//   hold: the callers write fixed names);
// - in a file without a UTF-16 byte order mark, every other line keeps its bytes: the save
//   replaced one key line, inserted one, or appended the section and the key at the end.
#include <unistd.h>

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
#include "platform/profile_file.h"

namespace {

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

// `after` equals `before`, except that the last line of `before` may have gained CR LF.
bool SameLines(const std::vector<std::string>& before, size_t count,
               const std::vector<std::string>& after, size_t at) {
  for (size_t i = 0; i < count; ++i) {
    const std::string& old_line = before[i];
    const std::string& new_line = after[at + i];
    if (new_line == old_line) continue;
    if (i + 1 == before.size() && !HasLineEnd(old_line) && new_line == old_line + "\r\n") continue;
    return false;
  }
  return true;
}

std::string_view StripUtf8Bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// The save changed one key line, inserted one line, or appended two; all else kept its bytes.
void CheckOtherLinesKept(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string> before = Lines(StripUtf8Bom(old_text));
  const std::vector<std::string> after = Lines(StripUtf8Bom(new_text));
  if (after.size() == before.size()) {
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (after[i] == before[i]) continue;
      ++changed;
      // The replaced line keeps the key's spelling and its own line end.
      const size_t equals = after[i].find('=');
      FUZZ_CHECK(equals != std::string::npos);
      FUZZ_CHECK(before[i].compare(0, equals, after[i], 0, equals) == 0);
      FUZZ_CHECK(before[i].find('=') >= equals);
      const size_t old_end = before[i].size() - (before[i].ends_with("\r\n") ? 2 : 0) -
                             (!before[i].ends_with("\r\n") && HasLineEnd(before[i]) ? 1 : 0);
      FUZZ_CHECK(after[i].ends_with(before[i].substr(old_end)));
    }
    FUZZ_CHECK(changed <= 1);
  } else if (after.size() == before.size() + 1) {
    bool found = false;
    for (size_t k = 0; k < after.size() && !found; ++k) {
      found = after[k].ends_with("\r\n") && SameLines(before, k, after, 0) &&
              std::equal(before.begin() + static_cast<std::ptrdiff_t>(k), before.end(),
                         after.begin() + static_cast<std::ptrdiff_t>(k + 1));
    }
    FUZZ_CHECK(found);
  } else {
    FUZZ_CHECK(after.size() == before.size() + 2);
    FUZZ_CHECK(SameLines(before, before.size(), after, 0));
    FUZZ_CHECK(after[before.size()].starts_with('['));
  }
}

constexpr std::pair<std::string_view, std::string_view> kProbes[] = {
    {"Scale", "NumberLabel"}, {"PrintFormat", "Width"}, {"PrintFormat", "Price"},
    {"TextData", "Text0"},    {"ShopName", "Name1"},    {"PLU_Data", "Delimiter"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string section(TakeField(&input));
  const std::string key(TakeField(&input));
  const std::string value(TakeField(&input));
  const std::string& path = ScratchPath();
  WriteFile(path, input);

  std::vector<std::string> probed;
  for (const auto& [probe_section, probe_key] : kProbes) {
    probed.push_back(ReadProfileString(path, probe_section, probe_key, "?"));
    FUZZ_CHECK(probed.back().size() < velk::kProfileBufferSize);
    ReadProfileInt(path, probe_section, probe_key, -1);
  }
  FUZZ_CHECK(ReadProfileString(path, section, key, "").size() < velk::kProfileBufferSize);
  ReadProfileInt(path, section, key, 0);

  ProfileEditor editor(path);
  editor.Write(section, key, value);
  std::string error;
  FUZZ_CHECK(editor.Save(&error));
  const std::string saved = ReadFile(path);
  FUZZ_CHECK(saved == editor.content());

  const std::string_view written_section = TrimBlanks(CutAtLineBreak(section));
  const std::string_view written_key = TrimBlanks(CutAtLineBreak(key));
  if (KeyLineCanHold(written_key)) {
    FUZZ_CHECK(ReadProfileString(path, written_section, written_key, "\x01?") ==
               ExpectedReadBack(value));
    for (size_t i = 0; i < std::size(kProbes); ++i) {
      const auto& [probe_section, probe_key] = kProbes[i];
      if (SameAsciiName(written_section, probe_section) && SameAsciiName(written_key, probe_key)) {
        continue;
      }
      FUZZ_CHECK(ReadProfileString(path, probe_section, probe_key, "?") == probed[i]);
    }
  }
  if (!input.starts_with("\xFF\xFE")) CheckOtherLinesKept(input, saved);
  return 0;
}
