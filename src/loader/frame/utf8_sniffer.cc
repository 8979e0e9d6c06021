/*
 * Runs the bytes through a state machine whose state outlives each call; once a byte is refused,
 * valid_ stays false and later input is ignored.
 */
#include "loader/frame/utf8_sniffer.h"

namespace velk {

void Utf8Sniffer::Add(std::string_view bytes) {
  for (const char c : bytes) {
    if (!valid_) return;
    const auto byte = static_cast<unsigned char>(c);
    if (need_ > 0) {
      valid_ = byte >= low_ && byte <= high_;
      // Only the first continuation byte may have a narrowed range, so the full range returns
      // here.
      low_ = 0x80;
      high_ = 0xBF;
      --need_;
      continue;
    }
    if (byte < 0x80) continue;
    non_ascii_ = true;
    if (byte >= 0xC2 && byte <= 0xDF) {
      need_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      need_ = 2;
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      need_ = 3;
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
    } else {
      valid_ = false;
    }
  }
}

}  // namespace velk
