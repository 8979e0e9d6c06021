// The primitive values of the wire protocol: fixed-width big-endian integers, booleans as one
// byte 0 or 1, counts as u16, and UTF-8 text after its u32 byte length.
//
// Both classes keep the first failure: once a write or read fails, later ones do nothing, and
// status() is invalid(), saying what went wrong.
#ifndef VELKCONS_SCALELINK_WIRE_FORMAT_H_
#define VELKCONS_SCALELINK_WIRE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace velk::protocol {

class WireWriter {
 public:
  explicit WireWriter(std::string* out) : out_(out) {}

  void U8(uint8_t value);
  void U16(uint16_t value);
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void Bool(bool value) { U8(value ? 1 : 0); }
  void Count(size_t count) { U16(static_cast<uint16_t>(count)); }
  // Fails when the text is longer than `max_units` UTF-16 code units.
  void Text(const std::u16string& text, size_t max_units, const char* field);

  bool ok() const { return error_.empty(); }
  Status status() const { return ok() ? Status() : Status::Invalid(error_); }

 private:
  std::string* out_;
  std::string error_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view in) : in_(in) {}

  // The integer readers are inline: a record is mostly integers and text lengths.
  bool U8(uint8_t* value) {
    const char* bytes = nullptr;
    if (!Take(1, "integer", &bytes)) return false;
    *value = static_cast<uint8_t>(bytes[0]);
    return true;
  }
  bool U16(uint16_t* value) {
    const char* bytes = nullptr;
    if (!Take(2, "integer", &bytes)) return false;
    *value = static_cast<uint16_t>(Byte(bytes, 0) << 8 | Byte(bytes, 1));
    return true;
  }
  bool U32(uint32_t* value) {
    const char* bytes = nullptr;
    if (!Take(4, "integer", &bytes)) return false;
    *value = Byte(bytes, 0) << 24 | Byte(bytes, 1) << 16 | Byte(bytes, 2) << 8 | Byte(bytes, 3);
    return true;
  }
  bool I32(int32_t* value) {
    uint32_t v = 0;
    if (!U32(&v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
  }
  bool Bool(bool* value);
  // A count of at most `max` elements of `field`.
  bool Count(size_t max, const char* field, size_t* count);
  // A text of valid UTF-8 and of at most `max_units` UTF-16 code units.
  bool Text(size_t max_units, const char* field, std::u16string* text);
  // Fails when bytes are left over.
  bool Done();
  // Fails with `message` (when nothing failed before).
  bool Fail(const std::string& message);

  bool ok() const { return error_.empty(); }
  Status status() const { return ok() ? Status() : Status::Invalid(error_); }

 private:
  static uint32_t Byte(const char* bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }
  // Consumes the next `count` bytes; false (and the failure kept) when fewer are left.
  bool Take(size_t count, const char* what, const char** bytes) {
    if (!ok()) return false;
    if (in_.size() < count) return Truncated(count, what);
    *bytes = in_.data();
    in_.remove_prefix(count);
    return true;
  }
  bool Truncated(size_t count, const char* what);

  std::string_view in_;
  std::string error_;
};

}  // namespace velk::protocol

#endif  // VELKCONS_SCALELINK_WIRE_FORMAT_H_
