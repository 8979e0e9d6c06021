#include "platform/console_text.h"

#include <utility>

namespace velk {
namespace {

constexpr std::string_view kEraseLine = "\033[K";

// The length of the UTF-8 sequence that `lead` starts; 1 for a byte that starts none, so that
// broken text still moves on.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<ConsoleText::Piece> ConsoleText::Take(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Piece> pieces;
  std::string text;
  size_t pos = 0;
  while (pos < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(pos);
    if (rest[0] == '\033') {
      if (rest.substr(0, kEraseLine.size()) == kEraseLine) {
        if (!text.empty()) pieces.push_back({false, std::move(text)});
        text.clear();
        pieces.push_back({true, {}});
        pos += kEraseLine.size();
        continue;
      }
      // The start of the sequence: wait for the rest.
      if (kEraseLine.substr(0, rest.size()) == rest) break;
    }
    size_t length = SequenceLength(static_cast<unsigned char>(rest[0]));
    size_t complete = 1;
    while (complete < length && complete < rest.size() && IsContinuation(rest[complete])) {
      ++complete;
    }
    // Held back only while more bytes may still complete it.
    if (complete < length && complete == rest.size()) break;
    text.append(rest.substr(0, complete));
    pos += complete;
  }
  if (!text.empty()) pieces.push_back({false, std::move(text)});
  pending_.erase(0, pos);
  return pieces;
}

std::string ConsoleText::Rest() { return std::exchange(pending_, std::string()); }

}  // namespace velk
