/*
 * Checks FrameReader over a real loopback connection: frames sent together, a frame split across a
 * timeout, the arrival time of a frame begun, and the words for a broken stream. Stream holds both
 * ends in one thread, so a test sends first and reads after. The bodies have no type byte, since
 * the reader looks at the length alone.
 */
#include "scalelink/frame_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "scalelink/protocol.h"

namespace velk::protocol {
namespace {

std::string Frame(const std::string& body) {
  // The length goes highest byte first and leaves out its own four bytes: "one" gives 0, 0, 0, 3
  // and then the letters.
  const auto length = static_cast<uint32_t>(body.size());
  return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)} +
         body;
}

// A connected pair on loopback: the test writes on `peer`, the reader reads `socket`.
struct Stream {
  Stream() {
    // Port 0 lets the system pick a free port, which listener.port() then tells. Connect can come
    // before Accept in one thread because the system completes the handshake for a listening
    // socket.
    EXPECT_TRUE(listener.Listen("127.0.0.1", 0).ok());
    EXPECT_TRUE(socket.Connect("127.0.0.1", listener.port(), DeadlineAfter(2000)).ok());
    EXPECT_TRUE(listener.Accept(DeadlineAfter(2000), &peer).ok());
    EXPECT_TRUE(socket.SetReceiveTimeout(1000).ok());
  }
  void Send(const std::string& bytes) {
    ASSERT_TRUE(peer.SendAll(bytes, DeadlineAfter(2000)).ok());
  }
  // Copies the view, which a later receive may end; after a failure *body is empty.
  Status Next(int ms, std::string* body) {
    std::string_view view;
    Status status = reader.Next(socket, DeadlineAfter(ms), &view);
    *body = std::string(view);
    return status;
  }

  TcpListener listener;
  TcpSocket socket;
  TcpSocket peer;
  FrameReader reader;
};

TEST(FrameReader, FramesThatArriveTogetherNeedOneReceive) {
  Stream stream;
  const std::string big(200 * 1024, 'b');  // over the buffer's first size
  // All of this is sent before the first read, so the sockets' own buffers must hold over 200 KB.
  stream.Send(Frame("one") + Frame("two") + Frame(big) + Frame("four"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string body;
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, "one");
  EXPECT_TRUE(stream.reader.HasFrame()) << "the second frame came with the first";
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, "two");
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, big);
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, "four");
  EXPECT_FALSE(stream.reader.InsideFrame());
}

TEST(FrameReader, AFrameBegunSurvivesATimeoutAndEndsWhole) {
  Stream stream;
  const std::string frame = Frame("split frame");
  // Six bytes are the whole header and "sp": the length is known, but 9 of the 11 body bytes are
  // still to come.
  stream.Send(frame.substr(0, 6));
  std::string body;
  EXPECT_TRUE(stream.Next(50, &body).timed_out());
  EXPECT_TRUE(stream.reader.InsideFrame());
  EXPECT_FALSE(stream.reader.HasFrame());
  stream.Send(frame.substr(6));
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, "split frame");
}

// While frames stream in, each cut short by a receive, the frame begun is timed from the bytes
// that brought it, not from the first frame of the stream.
TEST(FrameReader, AFrameBegunIsTimedFromItsOwnBytes) {
  Stream stream;
  const std::string second = Frame("second"), third = Frame("third");
  stream.Send(Frame("first") + second.substr(0, 5));
  std::string body;
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Taken after the pause and before the rest is sent, so a time kept from the first send would be
  // too early.
  const auto before_rest = std::chrono::steady_clock::now();
  stream.Send(second.substr(5) + third.substr(0, 5));
  ASSERT_TRUE(stream.Next(1000, &body).ok());
  EXPECT_EQ(body, "second");
  EXPECT_TRUE(stream.reader.InsideFrame());
  EXPECT_GE(stream.reader.began(), before_rest);
}

TEST(FrameReader, EndsOfTheStreamAndBadHeadersSayWhere) {
  struct Case {
    std::string bytes;
    Status::Kind kind;
    std::string error;
  };
  const Case cases[] = {
      {"", Status::Kind::kClosed, ""},
      {std::string("\0\0", 2), Status::Kind::kClosed,
       "connection ended inside a frame header (2 of 4 bytes)"},
      {std::string("\0\0\0\5ab", 6), Status::Kind::kClosed,
       "connection ended inside a frame (2 of 5 bytes)"},
      {std::string("\0\0\0\0", 4), Status::Kind::kInvalid, "frame length 0 is outside"},
      {std::string("\0\x20\0\0", 4), Status::Kind::kInvalid, "frame length 2097152 is outside"},
  };
  for (const Case& c : cases) {
    // A new connection for each case, since the peer is closed in every one.
    Stream stream;
    if (!c.bytes.empty()) stream.Send(c.bytes);
    stream.peer.Close();
    std::string body;
    const Status status = stream.Next(1000, &body);
    EXPECT_EQ(status.kind(), c.kind) << c.error;
    // Compares only the beginning: the message about a length goes on with the bound.
    EXPECT_EQ(status.Message().substr(0, c.error.size()), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(status.Message(), "") << "a hang-up between frames has no words";
    }
  }
}

}  // namespace
}  // namespace velk::protocol
