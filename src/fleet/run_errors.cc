#include "fleet/run_errors.h"

#include <algorithm>
#include <memory>

#include "fleet/summary_reader.h"
#include "platform/paths.h"

namespace velk::fleet {
namespace {

// A box opens and closes with a rule of '=' across the line.
bool IsRule(std::string_view line) {
  return line.size() >= 20 && line.find_first_not_of('=') == std::string_view::npos;
}

// The section whose summary line this is ("PLUData: 15 lines read, ..."), or empty.
std::string_view SectionOfSummaryLine(std::string_view line) {
  for (const SectionNames& names : kSectionNames) {
    const std::string_view name = names.name;
    if (line.size() > name.size() + 1 && line.starts_with(name) && line[name.size()] == ':' &&
        line[name.size() + 1] == ' ') {
      return name;
    }
  }
  return {};
}

}  // namespace

std::string_view RunErrors::Of(std::string_view section) const {
  // The first entry of a name wins. The view returned points into this object and must not outlive
  // it.
  for (const auto& [name, line] : sections) {
    if (name == section) return line;
  }
  return {};
}

void RunErrorsParser::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (line_.size() < kMaxLineBytes) {
      line_.append(piece.substr(0, kMaxLineBytes - line_.size()));
    }
    // Counts the bytes not kept as well, which is how EndLine knows that the line was cut.
    line_bytes_ += piece.size();
    if (end == std::string_view::npos) return;
    EndLine();
    bytes.remove_prefix(end + 1);
  }
}

void RunErrorsParser::EndLine() {
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_bytes_ > kMaxLineBytes) {
    // Cut before the character the limit fell in, not inside it.
    while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) {
      line_.pop_back();
    }
    if (!line_.empty() && static_cast<unsigned char>(line_.back()) >= 0xC0) line_.pop_back();
    line_ += "...";
  }
  std::string line = std::move(line_);
  line_.clear();
  line_bytes_ = 0;
  if (IsRule(line)) {
    in_box_ = !in_box_;
    return;
  }
  // A warning about VelkCons.ini or a label file comes before the scale is reached and changes
  // nothing in the run: it is no cause of an end.
  if (in_box_ || line.empty() || line.starts_with("VelkCons.exe: warning: ")) return;
  if (errors_.first.empty()) errors_.first = line;
  errors_.last = line;
  if (const std::string_view section = SectionOfSummaryLine(line); !section.empty()) {
    errors_.sections.emplace_back(std::string(section),
                                  section_first_.empty() ? line : section_first_);
    section_first_.clear();
  } else if (section_first_.empty()) {
    section_first_ = std::move(line);
  }
}

RunErrors RunErrorsParser::Finish() {
  if (line_bytes_ > 0) EndLine();
  return std::move(errors_);
}

RunErrors ParseRunErrors(std::string_view text) {
  RunErrorsParser parser;
  parser.Add(text);
  return parser.Finish();
}

RunErrors ReadRunErrors(FileSystem& files, const std::string& path) {
  RunErrorsParser parser;
  std::unique_ptr<ReadStream> stream;
  if (!files.OpenRead(Utf8Path(path), &stream).ok()) return parser.Finish();
  std::string buffer(size_t{64} << 10, '\0');
  for (size_t scanned = 0; scanned < kMaxScannedBytes;) {
    size_t got = 0;
    // The request shrinks near the limit, so no more than kMaxScannedBytes is ever parsed. A
    // failed read ends the loop as the end of the file does, and what was found so far is kept.
    if (!stream->Read(buffer.data(), std::min(buffer.size(), kMaxScannedBytes - scanned), &got)
             .ok() ||
        got == 0) {
      break;
    }
    parser.Add(std::string_view(buffer.data(), got));
    scanned += got;
  }
  return parser.Finish();
}

}  // namespace velk::fleet
