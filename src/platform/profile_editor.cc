/*
 * Holds a profile file in memory as lines plus an index of sections and keys, applies edits there
 * and then replaces the file on disk. The constructor reads the bytes, and Load decodes them,
 * splits them into slots and fills the index. Write finds its target through the index and drops
 * any prepared stream, so a Prepare done before it no longer counts. Assemble joins the slots back
 * into bytes for content(), Prepare appends those to a stream, and Save commits it, calling
 * Prepare first when no stream is waiting.
 */
#include "platform/profile_editor.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile_text.h"

namespace velk {

using profile_text::CutAt;
using profile_text::DecodeUtf16;
using profile_text::EncodeUtf16;
using profile_text::FoldName;
using profile_text::ForEachLine;
using profile_text::kMaxFileSize;
using profile_text::kUtf16BeBom;
using profile_text::kUtf16LeBom;
using profile_text::kUtf8Bom;
using profile_text::LineKind;
using profile_text::ParsedLine;
using profile_text::ParseLine;
using profile_text::Trim;

// The file is held as its lines, each with its own line end. A key inserted into a section goes
// into the `added` list of the slot that holds the section's last key line (or its header), so
// that no insertion ever moves another line's position and the index stays valid.

namespace {

// Gives text such as "cannot write no/such/Label.lbl: No such file or directory", with the path in
// UTF-8.
std::string Reason(std::string_view verb, const std::filesystem::path& path, std::string_view why) {
  std::string reason = "cannot ";
  reason.append(verb).append(" ").append(PathText(path)).append(": ").append(why);
  return reason;
}

// kBytes is a file without a byte order mark, whose bytes are kept as they are. For the other
// three the slots hold UTF-8, and Assemble puts the mark back.
enum class Encoding { kBytes, kUtf8, kUtf16Le, kUtf16Be };

// Names a line by indices, not by address, since growing `slots` or `added` can move the strings.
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

// The pair is tested first: otherwise "k=1\r\n" would give just "\n" and leave the CR in the line.
// The result points into `line`.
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
    // The index is keyed by folded Windows-1251 names whatever the file's encoding, so Write can
    // look up its arguments with FoldName alone.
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
        // A repeated section leaves `current` null: its keys are not indexed, and a new key goes
        // to the first section of that name.
        current = inserted ? &it->second : nullptr;
        if (current != nullptr) current->anchor = pos;
      } else if (parsed.kind == LineKind::kKey && current != nullptr) {
        current->keys.try_emplace(Fold(parsed.name), pos);
        // The anchor moves to a repeated key too, though the index keeps the first one, so a new
        // key goes after both.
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
  const Status status = files.ReadFile(path_, &bytes, kMaxFileSize);
  if (status.ok()) {
    state_->existed = true;
    state_->Load(bytes);
  } else if (!status.missing()) {
    // The failure is kept for Prepare to return. A missing file is no failure and just leaves
    // `existed` false.
    load_status_ = Status::Error(Reason("read", path_, status.Reason()));
  }
}

// Defined here because unique_ptr needs the complete State to delete it.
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
  // The length is given because the set holds a NUL, where a plain literal would end.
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
    // Taken before the two pushes: with 3 slots the header becomes slot 3 and the key line slot 4.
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
      // From "  KeY = old ; x\n" and the value "new" this makes "  KeY=new\n". `end` points into
      // `line`, so it is copied before `line` is replaced.
      std::string replaced = line.substr(0, parsed.name_end);
      replaced.append("=").append(state.Encode(value)).append(end);
      // An identical line is no change, so a later Save can leave the file alone.
      if (replaced == line) return;
      line = std::move(replaced);
    } else {
      std::string& anchor = state.At(index.anchor);
      if (LineEnd(anchor).empty()) anchor += "\r\n";
      Slot& slot = state.slots[index.anchor.slot];
      slot.added.push_back(key_line + "\r\n");
      // Parts count from 1, so the size after the push is the new line's part, and the next new
      // key follows it.
      index.anchor = LinePos{index.anchor.slot, slot.added.size()};
      index.keys.emplace(folded_key, index.anchor);
    }
  }
  changed_ = true;
  state.content_stale = true;
  pending_.reset();
}

Status ProfileEditor::Prepare() {
  if (!load_status_.ok()) return load_status_;
  pending_.reset();
  // A missing file goes on even without edits, so that Save creates it.
  if (!changed_ && state_->existed) return Status();
  std::unique_ptr<WriteStream> stream;
  Status status = files_->OpenReplace(path_, &stream);
  if (status.ok()) status = stream->Append(content());
  if (status.ok()) status = stream->Finish();
  if (!status.ok()) return Status::Error(Reason("write", path_, status.Reason()));
  pending_ = std::move(stream);
  return Status();
}

Status ProfileEditor::Save() {
  if (!pending_) {
    if (Status prepared = Prepare(); !prepared.ok()) return prepared;
  }
  if (!pending_) return Status();
  const Status status = pending_->Commit();
  // Dropped whether or not Commit succeeded. After a failure `changed_` and `existed` stay as they
  // were, so the next Save prepares a new stream.
  pending_.reset();
  if (!status.ok()) return Status::Error(Reason("write", path_, status.Reason()));
  changed_ = false;
  state_->existed = true;
  return Status();
}

}  // namespace velk
