// Drills of the simulator against clients that are no scale link: anything on the network may
// connect to its port. Garbage, frames over the bound, frames that lie about their texts and
// tables, frames cut short. Each such client loses its connection; the next real client is served,
// and the memory holds exactly what the real clients wrote.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"
#include "testing/e2e/drill_scale.h"

namespace velk {
namespace {

using nlohmann::json;

std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Frame(const std::string& body) {
  return BigEndian(static_cast<uint32_t>(body.size())) + body;
}

std::string HelloFrame() {
  std::string frame;
  protocol::EncodeRequest(protocol::Request{}, &frame);
  return frame;
}

// A WritePLU frame of PLU 9, whose body starts with the type, the number and the name table.
std::string WritePluFrame() {
  protocol::Request request;
  request.op = protocol::Op::kWritePlu;
  request.number = 9;
  request.plu.name[0] = u"Garbage must not land";
  std::string frame;
  protocol::EncodeRequest(request, &frame);
  return frame;
}

// The head of a WritePLU body (request 1, PLU 9) up to the first text of the name table.
std::string WritePluHead(uint16_t names) {
  return std::string("\x03", 1) + BigEndian(1) + BigEndian(9) +
         std::string{static_cast<char>(names >> 8), static_cast<char>(names & 0xFF)};
}

struct Client {
  const char* name;
  bool greet;  // sends the handshake first
  std::string bytes;
  bool hang_up;     // closes right after sending; otherwise waits for the simulator to close
  int answers = 0;  // answers that come before the close
};

// Writes PLU `number` through a real link and reads it back.
void ServedAgain(const DrillScale& scale, int32_t number) {
  TVelkSM link;
  link.set_Port(scale.port());
  link.set_IPAddress(u"127.0.0.1");
  ASSERT_EQ(link.set_Connected(kOleTrue), kSOk);
  link.ClearPLU();
  link.set_PLUName(u"Real " + std::u16string(1, static_cast<char16_t>(u'A' + number % 26)));
  int32_t result = 99;
  EXPECT_EQ(link.WritePLU(number, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(link.ReadPLU(number, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  link.set_Connected(kOleFalse);
}

TEST(ClientGarbageDrill, SimulatorDropsTheClientAndServesTheNext) {
  const std::string write_plu = WritePluFrame();
  std::vector<Client> clients = {
      {"garbage instead of the handshake", false, Garbage(64 * 1024, 1), false},
      {"garbage after the handshake", true, Garbage(64 * 1024, 2), false},
      {"a frame of 1 MiB + 1 bytes", true, BigEndian((1u << 20) + 1) + Garbage(4096, 3), false},
      {"a frame of 1 MiB that is garbage", true, Frame("\x03" + Garbage((1u << 20) - 1, 4)), false},
      {"a text announcing 3073 bytes", true,
       Frame(WritePluHead(3) + BigEndian(3073) + std::string(3073, 'x')), false},
      {"a text announcing 4 GiB", true, Frame(WritePluHead(3) + BigEndian(0xFFFFFFFF)), false},
      {"a table of 4 name lines", true, Frame(WritePluHead(4) + Garbage(64, 5)), false},
      {"an answer sent as a request", true, Frame(std::string("\x83\x00\x00\x00\x00", 5)), false},
      // Answered with the scale's own version, then closed.
      {"a second handshake of another version", true, Frame(std::string("\x01VELK\x00\x01", 7)),
       false, 1},
  };
  for (size_t cut : {size_t{1}, size_t{4}, size_t{5}, write_plu.size() / 2, write_plu.size() - 1}) {
    clients.push_back(
        {"a WritePLU frame cut short, then the hang-up", true, write_plu.substr(0, cut), true});
  }

  DrillScale scale;
  ASSERT_TRUE(scale.Serve({"--quiet"}));
  int32_t next_real = 1;
  for (const Client& client : clients) {
    SCOPED_TRACE(client.name);
    TcpSocket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", scale.port(), DeadlineAfter(2000)).ok());
    std::string body;
    if (client.greet) {
      raw.SendAll(HelloFrame(), DeadlineAfter(2000));
      ASSERT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).ok());
    }
    // The simulator may close while the bytes are still going out.
    raw.SendAll(client.bytes, DeadlineAfter(5000));
    if (client.hang_up) {
      raw.Close();
    } else {
      for (int i = 0; i < client.answers; ++i) {
        EXPECT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(5000), &body).ok());
      }
      EXPECT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(5000), &body).closed())
          << "the simulator answered or kept the connection";
    }
    ServedAgain(scale, next_real++);
  }

  const std::string log = scale.process().log();
  EXPECT_NE(log.find("malformed frame"), std::string::npos) << log;
  scale.Stop();
  const json memory = scale.Memory();
  ASSERT_EQ(memory.at("plus").size(), static_cast<size_t>(next_real - 1)) << memory.dump();
  for (const json& plu : memory.at("plus")) {
    EXPECT_EQ(plu.at("name")[0].get<std::string>().rfind("Real ", 0), 0u) << plu.dump();
  }
}

}  // namespace
}  // namespace velk
