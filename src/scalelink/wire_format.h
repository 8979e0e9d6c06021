// The primitive values of the wire protocol: fixed-width big-endian integers, booleans as one
// byte 0 or 1, counts as u16, and UTF-8 text after its u32 byte length.
//
// Both classes keep the first failure: once a write or read fails, later ones do nothing, and
// error() says what went wrong.
#ifndef VELKCONS_SCALELINK_WIRE_FORMAT_H_
#define VELKCONS_SCALELINK_WIRE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  const std::string& error() const { return error_; }

 private:
  std::string* out_;
  std::string error_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view in) : in_(in) {}

  bool U8(uint8_t* value);
  bool U16(uint16_t* value);
  bool U32(uint32_t* value);
  bool I32(int32_t* value);
  bool Bool(bool* value);
  // A count of at most `max` elements of `field`.
  bool Count(size_t max, const char* field, size_t* count);
  // A text of at most `max_units` UTF-16 code units; invalid UTF-8 becomes U+FFFD.
  bool Text(size_t max_units, const char* field, std::u16string* text);
  // Fails when bytes are left over.
  bool Done();
  // Fails with `message` (when nothing failed before).
  bool Fail(const std::string& message);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Take(size_t count, const char* what, std::string_view* bytes);

  std::string_view in_;
  std::string error_;
};

}  // namespace velk::protocol

#endif  // VELKCONS_SCALELINK_WIRE_FORMAT_H_
