// Sending and receiving whole protocol frames over a StreamSocket, for both ends of the link.
#ifndef VELKCONS_SCALELINK_FRAME_IO_H_
#define VELKCONS_SCALELINK_FRAME_IO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/socket.h"

namespace velk::protocol {

// A frame that fails is timed_out() when the deadline passed before it was complete, closed()
// when the stream ended or broke (the message says where), invalid() when its header gave a
// length outside its bound, and an error (the system's words) otherwise.
//
// Reads one frame and leaves its body (type and payload) in `body`. A stream that ends before
// the first byte is closed() with an empty message: the peer hung up between frames.
Status ReadFrame(StreamSocket& socket, Deadline deadline, std::string* body);
Status WriteFrame(StreamSocket& socket, const std::string& frame, Deadline deadline);

// The frames of one connection, cut from a buffer that each receive fills with whatever has
// arrived: one receive per answer when answers come one at a time, none for a frame that came
// with the one before. Bytes of a frame begun stay buffered across a timeout.
class FrameReader {
 public:
  // The times of arrival are `env`'s.
  explicit FrameReader(Env& env = Env::Default()) : env_(env) {}

  // The next frame's body (type and payload); receives only when no whole frame is buffered.
  // The body stays valid until a call that receives: the bodies of frames that arrived
  // together can be kept side by side. A stream that ends between frames is closed() with an
  // empty message.
  Status Next(StreamSocket& socket, Deadline deadline, std::string_view* body);
  // A whole frame (or a header out of bounds) is buffered: Next will not receive.
  bool HasFrame() const;
  // Takes in whatever has arrived, without waiting; a failure of the stream is left for Next.
  void Poll(StreamSocket& socket);
  // Some bytes of the next frame have arrived; began() tells when the first of them did.
  bool InsideFrame() const { return end_ > start_; }
  Deadline began() const { return began_; }
  // Forgets what is buffered, for a new connection.
  void Clear() { start_ = end_ = 0; }

 private:
  // The bytes the next frame needs from start_: its header, then the whole frame.
  size_t Needed() const;
  // Room after end_ for the rest of the next frame.
  void MakeRoom();
  // One receive into the room after end_.
  Status ReceiveInto(StreamSocket& socket, Deadline deadline);

  Env& env_;
  std::string buffer_;
  size_t start_ = 0;  // where the next frame begins
  size_t end_ = 0;    // the end of what has arrived
  Deadline began_{};
  Deadline received_at_{};  // when the last receive brought bytes
};

}  // namespace velk::protocol

#endif  // VELKCONS_SCALELINK_FRAME_IO_H_
