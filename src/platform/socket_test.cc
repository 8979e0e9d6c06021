/*
 * Runs the TCP classes over real loopback connections and checks the IPv4 parsing and lookup
 * helpers beside them. Tests that need a connection build a Pair, act on one end and check the
 * status and bytes seen at the other. Calls that should succeed get roomy deadlines, while those
 * that should time out get short ones.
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
  // One thread is enough here: the system completes the handshake from the listen queue, so
  // Connect returns before Accept is called. The checks are EXPECT because ASSERT returns from the
  // function, which a constructor does not allow.
  Pair() {
    std::string error;
    // Port 0 lets the system pick a free port, so tests running side by side do not collide;
    // listener.port() then gives the number picked.
    EXPECT_TRUE(listener.Listen(kLoopback, 0, &error)) << error;
    EXPECT_EQ(client.Connect(kLoopback, listener.port(), DeadlineAfter(2000), &error),
              IoStatus::kOk)
        << error;
    EXPECT_EQ(listener.Accept(DeadlineAfter(2000), &server, &error), IoStatus::kOk) << error;
  }
  TcpListener listener;
  TcpSocket client;
  TcpSocket server;
};

TEST(TcpSocket, MovesBytesBothWays) {
  Pair pair;
  std::string error, got;
  ASSERT_EQ(pair.client.SendAll("hello", DeadlineAfter(1000), &error), IoStatus::kOk) << error;
  ASSERT_EQ(pair.server.ReceiveExactly(5, DeadlineAfter(1000), &got, &error), IoStatus::kOk);
  EXPECT_EQ(got, "hello");
  // More than the socket buffers hold, so that sending has to wait for the reader.
  std::string big(8 << 20, 'x');
  // The 8 MiB must be drained while SendAll runs. On one thread the send would fill the buffers
  // and wait until its deadline. The reader has its own error string because the main thread is
  // writing to the shared one.
  std::thread reader([&] {
    std::string read_error, received;
    EXPECT_EQ(pair.client.ReceiveExactly(big.size(), DeadlineAfter(10000), &received, &read_error),
              IoStatus::kOk);
    EXPECT_EQ(received.size(), big.size());
  });
  EXPECT_EQ(pair.server.SendAll(big, DeadlineAfter(10000), &error), IoStatus::kOk) << error;
  // Must come before big and pair go out of scope, since the reader uses both by reference.
  reader.join();
  EXPECT_EQ(pair.client.peer(),
            std::string(kLoopback) + ":" + std::to_string(pair.listener.port()));
}

TEST(TcpSocket, SilentPeerTimesOutAtTheDeadline) {
  Pair pair;
  std::string error, got;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pair.client.ReceiveExactly(4, DeadlineAfter(100), &got, &error), IoStatus::kTimeout);
  // The start is taken before the deadline is made, so a full wait can never measure less than 100
  // ms. There is no upper limit, so a busy machine cannot fail this.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(pair.client.WaitReadable(DeadlineAfter(10), &error), IoStatus::kTimeout);
}

TEST(TcpSocket, PeerThatClosesMidwayKeepsWhatArrived) {
  Pair pair;
  std::string error, got;
  ASSERT_EQ(pair.server.SendAll("ab", DeadlineAfter(1000), &error), IoStatus::kOk);
  pair.server.Close();
  EXPECT_EQ(pair.client.ReceiveExactly(4, DeadlineAfter(1000), &got, &error), IoStatus::kClosed);
  EXPECT_EQ(got, "ab");
  // The end of the stream counts as readable: the wait reports kOk, and only a receive tells that
  // the peer closed.
  EXPECT_EQ(pair.client.WaitReadable(DeadlineAfter(1000), &error), IoStatus::kOk);
}

// A receive takes whatever has arrived; with a receive timeout it waits inside the receive, and
// a deadline nearer than that timeout still bounds it.
TEST(TcpSocket, PeerEndedOnlyOnceAllItSentIsRead) {
  Pair pair;
  std::string error, got;
  // A socket whose receives wait by themselves: the question still does not wait.
  ASSERT_TRUE(pair.server.SetReceiveTimeout(1000, &error)) << error;
  EXPECT_FALSE(pair.server.PeerEnded());
  ASSERT_EQ(pair.client.SendAll("bye", DeadlineAfter(1000), &error), IoStatus::kOk) << error;
  pair.client.Close();
  // Waits for the bytes to arrive, so that the next check sees a closed peer with unread data and
  // not just a quiet connection.
  ASSERT_EQ(pair.server.WaitReadable(DeadlineAfter(1000), &error), IoStatus::kOk) << error;
  EXPECT_FALSE(pair.server.PeerEnded()) << "its bytes are still to be read";
  ASSERT_EQ(pair.server.ReceiveExactly(3, DeadlineAfter(1000), &got, &error), IoStatus::kOk);
  EXPECT_TRUE(pair.server.PeerEnded());
}

TEST(TcpSocket, ReceiveSomeTakesWhatArrivedAndKeepsItsDeadline) {
  Pair pair;
  std::string error;
  ASSERT_TRUE(pair.client.SetReceiveTimeout(200, &error)) << error;
  pair.server.SendAll("ab", DeadlineAfter(1000), &error);
  pair.server.SendAll("cde", DeadlineAfter(1000), &error);
  // Gives both sends time to arrive, since one receive may return as soon as the first has.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  char buffer[16];
  size_t received = 0;
  ASSERT_EQ(pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(200), &received, &error),
            IoStatus::kOk);
  EXPECT_EQ(std::string(buffer, received), "abcde");

  // The first deadline equals the 200 ms receive timeout and the second falls inside it.
  for (int64_t deadline_ms : {200, 30}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(deadline_ms), &received,
                                      &error),
              IoStatus::kTimeout);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(deadline_ms));
    // A second of slack for a busy machine; the lower limit above has none.
    EXPECT_LT(took, std::chrono::milliseconds(deadline_ms + 1000)) << deadline_ms;
  }
  pair.server.Close();
  EXPECT_EQ(pair.client.ReceiveSome(buffer, sizeof buffer, DeadlineAfter(200), &received, &error),
            IoStatus::kClosed);
}

TEST(TcpSocket, ConnectFailsOnAClosedPortAndABadAddress) {
  TcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, &error)) << error;
  uint16_t port = listener.port();
  // Closing the listener leaves a port number that was free a moment ago and has nobody listening,
  // so the connect is refused at once.
  listener.Close();
  TcpSocket socket;
  EXPECT_EQ(socket.Connect(kLoopback, port, DeadlineAfter(2000), &error), IoStatus::kError);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_FALSE(socket.is_open());
  // Connect takes dotted addresses only: a host name is an error that mentions IPv4, not a lookup.
  EXPECT_EQ(socket.Connect("scale.local", port, DeadlineAfter(2000), &error), IoStatus::kError);
  EXPECT_NE(error.find("IPv4"), std::string::npos) << error;
  // Failed connects leave no open socket behind, and sending on one that is not open is kClosed,
  // not kError.
  EXPECT_EQ(socket.SendAll("x", DeadlineAfter(100), &error), IoStatus::kClosed);
}

TEST(TcpListener, AcceptTimesOutAndABusyPortIsAnError) {
  TcpListener listener, second;
  std::string error;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, &error)) << error;
  TcpSocket socket;
  EXPECT_EQ(listener.Accept(DeadlineAfter(20), &socket, &error), IoStatus::kTimeout);
  // The port is still held by the first listener, so the second must fail in the bind step, which
  // the error names.
  EXPECT_FALSE(second.Listen(kLoopback, listener.port(), &error));
  EXPECT_NE(error.find("bind"), std::string::npos) << error;
}

TEST(ParseDottedIPv4, TakesFourDecimalBytesAndNothingElse) {
  struct Case {
    const char* text;
    bool valid;
  };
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
      // Leading zeros are refused, so a valid address has a single spelling and must come back
      // exactly as it was written.
      EXPECT_EQ(DottedText(bytes), c.text);
    }
  }
}

TEST(ResolveIPv4, GivesDottedText) {
  std::string dotted, error;
  ASSERT_TRUE(ResolveIPv4("localhost", &dotted, &error)) << error;
  EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
  ASSERT_TRUE(ResolveIPv4("127.0.0.5", &dotted, &error)) << error;
  EXPECT_EQ(dotted, "127.0.0.5");
  EXPECT_FALSE(ResolveIPv4("", &dotted, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velk
