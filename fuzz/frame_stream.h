// Cuts fuzz input into protocol frames the way a connection reads them: a 4-byte length header
// checked by DecodeFrameLength, then that many bytes of body. The stream ends at the first header
// that is out of bounds or at a frame cut short, as the connection would be closed there.
#ifndef VELKCONS_FUZZ_FRAME_STREAM_H_
#define VELKCONS_FUZZ_FRAME_STREAM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scalelink/protocol.h"

template <typename F>
void ForEachFrame(std::string_view input, F on_body) {
  namespace protocol = velk::protocol;
  while (input.size() >= protocol::kFrameHeaderBytes) {
    uint32_t length = 0;
    if (velk::Status decoded =
            protocol::DecodeFrameLength(input.substr(0, protocol::kFrameHeaderBytes), &length);
        !decoded.ok()) {
      FUZZ_CHECK(decoded.invalid() && !decoded.Message().empty());
      return;
    }
    FUZZ_CHECK(length >= 1 && length <= protocol::kMaxFrameBytes);
    input.remove_prefix(protocol::kFrameHeaderBytes);
    if (input.size() < length) return;
    on_body(input.substr(0, length));
    input.remove_prefix(length);
  }
}

// The body of a whole frame that an encoder made.
inline std::string_view BodyOf(const std::string& frame) {
  FUZZ_CHECK(frame.size() > velk::protocol::kFrameHeaderBytes);
  return std::string_view(frame).substr(velk::protocol::kFrameHeaderBytes);
}

#endif  // VELKCONS_FUZZ_FRAME_STREAM_H_
