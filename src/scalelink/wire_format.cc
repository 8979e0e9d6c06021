/*
 * Writes values big-endian onto the end of the caller's string and takes them back from the front
 * of a view. Both classes check ok() before they touch any bytes, so a caller can chain calls and
 * look at the error once at the end. A text is bounded on both sides: the writer counts UTF-16
 * units before it appends, the reader checks the announced bytes, then the UTF-8, then the decoded
 * units.
 */
#include "scalelink/wire_format.h"

#include <utility>

#include "platform/code_page.h"

namespace velk::protocol {
namespace {

// A UTF-16 code unit never takes more than 3 bytes of UTF-8 (a surrogate pair takes 4 for 2).
constexpr size_t kMaxUtf8PerUnit = 3;

}  // namespace

void WireWriter::U8(uint8_t value) {
  if (ok()) out_->push_back(static_cast<char>(value));
}

void WireWriter::U16(uint16_t value) {
  if (!ok()) return;
  // Each cast keeps only the lowest byte, so 0x1234 goes out as 0x12, 0x34.
  const char bytes[] = {static_cast<char>(value >> 8), static_cast<char>(value)};
  out_->append(bytes, sizeof bytes);
}

void WireWriter::U32(uint32_t value) {
  if (!ok()) return;
  const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                        static_cast<char>(value >> 8), static_cast<char>(value)};
  out_->append(bytes, sizeof bytes);
}

void WireWriter::Text(const std::u16string& text, size_t max_units, const char* field) {
  if (!ok()) return;
  // Checked before anything is appended, so a refused text leaves no length or partial bytes
  // behind; values written earlier stay in the string.
  if (text.size() > max_units) {
    error_ = std::string(field) + ": text of " + std::to_string(text.size()) +
             " characters is over the bound of " + std::to_string(max_units);
    return;
  }
  // The length goes first: its place is kept and filled in once the text is written.
  const size_t length_at = out_->size();
  U32(0);
  AppendUtf16AsUtf8(text, out_);
  // The 4 takes off the length field itself. The loop shifts by 24, 16, 8 and 0, so 300 bytes
  // become 0, 0, 1, 44.
  const auto length = static_cast<uint32_t>(out_->size() - length_at - 4);
  for (size_t i = 0; i < 4; ++i) (*out_)[length_at + i] = static_cast<char>(length >> (24 - 8 * i));
}

bool WireReader::Fail(const std::string& message) {
  if (ok()) error_ = message;
  return false;
}

bool WireReader::Truncated(size_t count, const char* what) {
  // Take calls this before it consumes anything, so in_ still holds the bytes that were left.
  return Fail(std::string("truncated ") + what + ": " + std::to_string(count) + " bytes needed, " +
              std::to_string(in_.size()) + " left");
}

bool WireReader::Bool(bool* value) {
  uint8_t v = 0;
  if (!U8(&v)) return false;
  if (v > 1) return Fail("boolean byte " + std::to_string(v) + " is neither 0 nor 1");
  *value = v == 1;
  return true;
}

bool WireReader::Count(size_t max, const char* field, size_t* count) {
  uint16_t v = 0;
  if (!U16(&v)) return false;
  if (v > max) {
    return Fail(std::string(field) + ": count " + std::to_string(v) + " is over the table size " +
                std::to_string(max));
  }
  *count = v;
  return true;
}

bool WireReader::Text(size_t max_units, const char* field, std::u16string* text) {
  uint32_t length = 0;
  if (!U32(&length)) return false;
  // A cheap first bound, before any byte is taken or decoded. With max_units 10 it admits 30
  // bytes; 30 ASCII letters pass here, decode to 30 units and are refused by the unit check below.
  if (length > max_units * kMaxUtf8PerUnit) {
    return Fail(std::string(field) + ": text of " + std::to_string(length) +
                " bytes is over the bound of " + std::to_string(max_units * kMaxUtf8PerUnit));
  }
  const char* bytes = nullptr;
  if (!Take(length, "text", &bytes)) return false;
  std::u16string decoded;
  if (!ValidUtf8ToUtf16(std::string_view(bytes, length), &decoded)) {
    return Fail(std::string(field) + ": text is not valid UTF-8");
  }
  if (decoded.size() > max_units) {
    return Fail(std::string(field) + ": text of " + std::to_string(decoded.size()) +
                " characters is over the bound of " + std::to_string(max_units));
  }
  *text = std::move(decoded);
  return true;
}

bool WireReader::Done() {
  // An earlier failure keeps its own message instead of being reported as leftover bytes.
  if (!ok()) return false;
  if (!in_.empty()) return Fail(std::to_string(in_.size()) + " bytes after the end of the message");
  return true;
}

}  // namespace velk::protocol
