/*
 * Exercises the socket layer with real connections over the loopback interface, and the address
 * helpers on plain text. Most connection tests start from a Pair, whose two ends live in one
 * process, so a test plays both the peer and the code under test. Timing tests check that a wait
 * lasts at least as long as its deadline and leave generous room above it, since a busy machine
 * may wake a thread late. Message texts are compared as well, because callers and logs see them.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host_lookup.h"
#include "platform/socket_internal.h"

namespace velk {
namespace {

constexpr char kLoopback[] = "127.0.0.1";

// A listener on a free loopback port and a client connected to it.
struct Pair {
  // One thread can connect before it accepts, because the system completes the handshake for a
  // listening socket and queues the connection. The checks are EXPECT, as gtest's ASSERT macros
  // cannot be used in a constructor; a failed step is recorded and the test goes on.
  Pair() {
    Status listened = listener.Listen(kLoopback, 0);
    EXPECT_TRUE(listened.ok()) << listened.Message();
    Status connected = client.Connect(kLoopback, listener.port(), DeadlineAfter(2000));
    EXPECT_TRUE(connected.ok()) << connected.Message();
    Status accepted = listener.Accept(DeadlineAfter(2000), &server);
    EXPECT_TRUE(accepted.ok()) << accepted.Message();
  }
  // Port 0 in Listen gives every Pair its own port, so tests that run side by side do not collide.
  TcpListener listener;
  TcpSocket client;
  TcpSocket server;
};

TEST(TcpSocket, MovesBytesBothWays) {
  Pair pair;
  std::string got;
  ASSERT_TRUE(pair.client.SendAll("hello", DeadlineAfter(1000)).ok());
  ASSERT_TRUE(pair.server.ReceiveExactly(5, DeadlineAfter(1000), &got).ok());
  EXPECT_EQ(got, "hello");
  // More than the socket buffers hold, so that sending has to wait for the reader.
  std::string big(8 << 20, 'x');
  // The 8 MiB (8388608 bytes) need a reader on a second thread: with one thread, SendAll would
  // fill the buffers and then wait for a reader that never comes.
  std::thread reader([&] {
    std::string received;
    EXPECT_TRUE(pair.client.ReceiveExactly(big.size(), DeadlineAfter(10000), &received).ok());
    EXPECT_EQ(received.size(), big.size());
  });
  Status sent = pair.server.SendAll(big, DeadlineAfter(10000));
  EXPECT_TRUE(sent.ok()) << sent.Message();
  // The thread uses `pair` and `big` by reference, so it must end before they go out of scope.
  reader.join();
  EXPECT_EQ(pair.client.peer(),
            std::string(kLoopback) + ":" + std::to_string(pair.listener.port()));
}

TEST(TcpSocket, SilentPeerTimesOutAtTheDeadline) {
  Pair pair;
  std::string got;
  // Taken before the deadline is computed, so the measured time cannot come out shorter than the
  // 100 ms waited.
  auto start = std::chrono::steady_clock::now();
  Status received = pair.client.ReceiveExactly(4, DeadlineAfter(100), &got);
  EXPECT_TRUE(received.timed_out()) << received.Message();
  EXPECT_EQ(received.Message(), "no answer before the deadline");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Timing out leaves the connection open: on a closed socket this wait would be closed(), not
  // timed_out().
  EXPECT_TRUE(pair.client.WaitReadable(DeadlineAfter(10)).timed_out());
}

TEST(TcpSocket, PeerThatClosesMidwayKeepsWhatArrived) {
  Pair pair;
  std::string got;
  ASSERT_TRUE(pair.server.SendAll("ab", DeadlineAfter(1000)).ok());
  pair.server.Close();
  Status received = pair.client.ReceiveExactly(4, DeadlineAfter(1000), &got);
  EXPECT_TRUE(received.closed()) << received.Message();
  EXPECT_EQ(received.Message(), "the peer closed the connection");
  EXPECT_EQ(got, "ab");
  // The end of the stream counts as readable, so this wait succeeds at once although no byte is
  // left.
  EXPECT_TRUE(pair.client.WaitReadable(DeadlineAfter(1000)).ok());
}

// A receive takes whatever has arrived; with a receive timeout it waits inside the receive, and
// a deadline nearer than that timeout still bounds it.
TEST(TcpSocket, PeerEndedOnlyOnceAllItSentIsRead) {
  Pair pair;
  std::string got;
  // A socket whose receives wait by themselves: the question still does not wait.
  ASSERT_TRUE(pair.server.SetReceiveTimeout(1000).ok());
  // The peer is connected and silent, so there is neither a byte nor an end to find. A peek that
  // waited would hold the test for the receive timeout.
  EXPECT_FALSE(pair.server.PeerEnded());
  ASSERT_TRUE(pair.client.SendAll("bye", DeadlineAfter(1000)).ok());
  pair.client.Close();
  ASSERT_TRUE(pair.server.WaitReadable(DeadlineAfter(1000)).ok());
  // The peer has closed, yet its three bytes are still queued, and the peek sees the first of them
  // instead of the end.
  EXPECT_FALSE(pair.server.PeerEnded()) << "its bytes are still to be read";
  ASSERT_TRUE(pair.server.ReceiveExactly(3, DeadlineAfter(1000), &got).ok());
  EXPECT_TRUE(pair.server.PeerEnded());
}

TEST(TcpSocket, ReceiveSomeTakesWhatArrivedAndKeepsItsDeadline) {
  Pair pair;
  ASSERT_TRUE(pair.client.SetReceiveTimeout(200).ok());
  pair.server.SendAll("ab", DeadlineAfter(1000));
  pair.server.SendAll("cde", DeadlineAfter(1000));
  // Gives both sends time to arrive, so that one receive can take all five bytes; without the
  // pause it might take "ab" alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  char buffer[16];
  size_t received = 0;
  ASSERT_TRUE(pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(200), &received).ok());
  EXPECT_EQ(std::string(buffer, received), "abcde");

  // 200 ms matches the receive timeout, so the receive may wait by itself; the little time lost
  // before the check is what kReceiveSlackMs allows for. 30 ms is nearer than the timeout and
  // needs a wait of its own, or the call would last 200 ms.
  for (int64_t deadline_ms : {200, 30}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(deadline_ms), &received)
            .timed_out());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(deadline_ms));
    EXPECT_LT(took, std::chrono::milliseconds(deadline_ms + 1000)) << deadline_ms;
  }
  pair.server.Close();
  Status ended = pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(200), &received);
  EXPECT_TRUE(ended.closed()) << ended.Message();
  EXPECT_EQ(received, 0u);
}

TEST(TcpSocket, ConnectFailsOnAClosedPortAndABadAddress) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen(kLoopback, 0).ok());
  // Listening and closing again yields a port number on which nothing listens, so the connect is
  // refused rather than left unanswered.
  uint16_t port = listener.port();
  listener.Close();
  TcpSocket socket;
  Status refused = socket.Connect(kLoopback, port, DeadlineAfter(2000));
  EXPECT_EQ(refused.kind(), Status::Kind::kError);
  EXPECT_NE(refused.Message().find("refused"), std::string::npos) << refused.Message();
  EXPECT_FALSE(socket.is_open());
  // A host name is rejected by its form, with no lookup: Connect takes dotted addresses only.
  Status named = socket.Connect("scale.local", port, DeadlineAfter(2000));
  EXPECT_EQ(named.Message(), "not a dotted IPv4 address: \"scale.local\"");
  Status closed = socket.SendAll("x", DeadlineAfter(100));
  EXPECT_TRUE(closed.closed());
  EXPECT_EQ(closed.Message(), "the connection is closed");
}

TEST(TcpListener, AcceptTimesOutAndABusyPortIsAnError) {
  TcpListener listener, second;
  ASSERT_TRUE(listener.Listen(kLoopback, 0).ok());
  TcpSocket socket;
  EXPECT_TRUE(listener.Accept(DeadlineAfter(20), &socket).timed_out());
  Status busy = second.Listen(kLoopback, listener.port());
  EXPECT_EQ(busy.kind(), Status::Kind::kError);
  // rfind with position 0 tests for a prefix. The message must start with the step that failed and
  // end with the address, whatever words the system puts between them.
  EXPECT_EQ(busy.Message().rfind("bind: ", 0), 0u) << busy.Message();
  const std::string address = " (127.0.0.1:" + std::to_string(listener.port()) + ")";
  EXPECT_EQ(busy.Message().substr(busy.Message().size() - address.size()), address);
}

TEST(ParseDottedIPv4, TakesFourDecimalBytesAndNothingElse) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The invalid texts include forms that some C libraries accept: a leading zero read as octal,
  // hexadecimal, and fewer than four parts. Others have a number above 255, an empty part, or
  // extra characters before or after.
  const Case cases[] = {
      {"192.168.0.5", true}, {"0.0.0.0", true},     {"255.255.255.255", true}, {"256.1.1.1", false},
      {"01.2.3.4", false},   {"1.2.3", false},      {"1.2.3.4.", false},       {"1.2.3.4.5", false},
      {" 1.2.3.4", false},   {"1..3.4", false},     {"1.2.3.4x", false},       {"0x1.2.3.4", false},
      {"", false},           {"1234.1.1.1", false}, {"1.2.3.-4", false},
  };
  for (const Case& c : cases) {
    IPv4Bytes bytes{};
    EXPECT_EQ(ParseDottedIPv4(c.text, &bytes), c.valid) << c.text;
    if (c.valid) {
      // Each valid text must come back unchanged, which also checks the order of the bytes.
      EXPECT_EQ(DottedText(bytes), c.text);
    }
  }
}

TEST(ResolveIPv4, GivesDottedText) {
  std::string dotted;
  ASSERT_TRUE(ResolveIPv4("localhost", &dotted).ok());
  EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
  ASSERT_TRUE(ResolveIPv4("127.0.0.5", &dotted).ok());
  EXPECT_EQ(dotted, "127.0.0.5");
  EXPECT_EQ(ResolveIPv4("", &dotted).Message(), "cannot resolve \"\": the host name is empty");
}

}  // namespace
}  // namespace velk
