// The simulator as a program: persistence, dump and load, robustness, stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"
#include "sim/memory_json.h"
#include "testing/e2e/process.h"
#include "testing/e2e/simulator_process.h"
#include "testing/platform/scratch_folder.h"

namespace velk::sim {
namespace {

// Gives a link back through Release instead of delete, also when a failed ASSERT leaves the test
// early.
struct LinkDeleter {
  void operator()(ITVelkSM* link) const { link->Release(); }
};
using Link = std::unique_ptr<ITVelkSM, LinkDeleter>;

// A failed start is recorded as a test failure with the status text and gives null. `args` go to
// the simulator after those the helper class adds for `db`.
std::unique_ptr<SimulatorProcess> StartSimulator(const std::string& db,
                                                 const std::vector<std::string>& args = {}) {
  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  error = SimulatorProcess::Start({db, args}, &sim).Message();
  EXPECT_NE(sim, nullptr) << error;
  return sim;
}

// Port and address have to be set before set_Connected, which opens the connection with them. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value. The
// returned Link takes over the reference that came with `new`.
Link ConnectTo(uint16_t port) {
  auto* link = new TVelkSM();
  link->set_Port(port);
  link->set_IPAddress(u"127.0.0.1");
  EXPECT_EQ(link->set_Connected(kOleTrue), kSOk);
  return Link(link);
}

Link Connect(const SimulatorProcess& sim) { return ConnectTo(sim.port()); }

// Two outcomes are kept apart: the call's own status, checked here, and the result the scale
// answered, which is returned. ClearPLU comes first so that no field of an earlier write goes
// along. The result starts at 99, so a call that never sets it cannot pass for kResultOk.
int32_t WritePlu(ITVelkSM& link, int32_t number, const std::u16string& name) {
  link.ClearPLU();
  link.set_PLUName(name);
  int32_t result = 99;
  EXPECT_EQ(link.WritePLU(number, &result), kSOk);
  return result;
}

// Reads the memory through a separate process working on the database file, so it shows what was
// stored and not what the simulator merely holds. Output that is not JSON gives a discarded value
// instead of an exception, because of the last argument to parse.
Json Dump(const std::string& db) {
  ProcessResult dump = RunProcess({VELKSCALE_BINARY, "dump", "--db", db}, {}, "");
  EXPECT_EQ(dump.status, 0) << dump.err;
  return Json::parse(dump.out, nullptr, false);
}

// The second simulator shares nothing with the first but the database file, so the PLU it reads
// back must have been stored by the time the write was answered.
TEST(Velkscale, AcknowledgedWritesSurviveAKill) {
  TempDir dir;
  std::string db = dir.File("scale.db");
  auto sim = StartSimulator(db);
  {
    Link link = Connect(*sim);
    EXPECT_EQ(WritePlu(*link, 7, u"Хлеб"), kResultOk);
    // The kill comes while the link is still open, so neither a disconnect nor an orderly stop can
    // be what saves the write.
    sim->Kill();
  }
  sim = StartSimulator(db);
  Link link = Connect(*sim);
  int32_t result = 99;
  EXPECT_EQ(link->ReadPLU(7, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  std::u16string name;
  link->get_PLUName(&name);
  EXPECT_EQ(name, u"Хлеб");
  // The dump runs while the second simulator serves the same file. The name went in as UTF-16 and
  // comes out of the JSON as UTF-8.
  EXPECT_EQ(Dump(db)["plus"][0]["name"][0], "Хлеб");
}

// Writes that arrive together share one commit, made before the first of their answers; a kill
// while the answers are still going out (each waits 20 ms) loses none of those acknowledged.
TEST(Velkscale, AcknowledgedWritesSurviveAKillInTheMiddleOfABatch) {
  // At 20 ms each, 40 answers take about 800 ms. After three of them some 740 ms of answers are
  // still due, which is the window the kill has to hit.
  constexpr int kBurst = 40;
  constexpr int kAnswersRead = 3;
  TempDir dir;
  std::string db = dir.File("scale.db");
  auto sim = StartSimulator(db, {"--fault", "delay=20"});
  TcpSocket raw;
  std::string frame, burst, body;
  ASSERT_TRUE(raw.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  // A default Request is the handshake. Its answer is read before the burst goes out, so that the
  // reads further down meet only answers to writes.
  protocol::EncodeRequest(protocol::Request{}, &frame);
  raw.SendAll(frame, DeadlineAfter(2000));
  ASSERT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).ok());
  for (int plu = 1; plu <= kBurst; ++plu) {
    protocol::Request write;
    write.op = protocol::Op::kWritePlu;
    // The sequence equals the PLU number, so the sequence in an answer tells which PLU was
    // acknowledged.
    write.sequence = static_cast<uint32_t>(plu);
    write.number = plu;
    write.plu.unit_price = u"1.20";
    ASSERT_TRUE(protocol::EncodeRequest(write, &frame).ok());
    burst += frame;
  }
  // All 40 frames go out in one send, which lets the simulator find them waiting together and take
  // them as a batch.
  raw.SendAll(burst, DeadlineAfter(2000));
  std::vector<int32_t> acknowledged;
  for (int i = 0; i < kAnswersRead; ++i) {
    ASSERT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(5000), &body).ok());
    protocol::Answer answer;
    ASSERT_TRUE(protocol::DecodeAnswer(body, &answer).ok());
    ASSERT_EQ(answer.result, kResultOk);
    acknowledged.push_back(static_cast<int32_t>(answer.sequence));
  }
  sim->Kill();
  EXPECT_EQ(acknowledged, (std::vector<int32_t>{1, 2, 3}));

  Json plus = Dump(db)["plus"];
  std::vector<int32_t> stored;
  for (const Json& plu : plus) stored.push_back(plu["number"].get<int32_t>());
  // More PLUs than the three acknowledged may be stored, since the commit also covers writes whose
  // answers were never read, but not more than the 40 sent. This has to be an ASSERT: the loop
  // below indexes `stored` by the size of `acknowledged`.
  ASSERT_GE(stored.size(), acknowledged.size());
  EXPECT_LE(stored.size(), static_cast<size_t>(kBurst));
  for (size_t i = 0; i < acknowledged.size(); ++i) EXPECT_EQ(stored[i], acknowledged[i]);
}

// Three loads run against one database: a seed that must come back unchanged, a second file that
// is merged into it, and a bad file that must leave the merged state alone. Each step builds on
// the memory the one before left.
TEST(Velkscale, DumpAfterLoadGivesTheSameMemoryAndLoadMerges) {
  TempDir dir;
  std::string db = dir.File("scale.db");
  Memory memory;
  memory.plus[7].name[0] = u"Bread";
  memory.plus[7].ingredient[0] = u"Salt";
  memory.plus[9].unit_price = u"2.00";
  memory.label_formats[12][5] = 3;
  memory.texts[1] = {u"Fresh", 0, 0};
  memory.shop_names[1].name[0] = u"Магазин";
  memory.totals[7].ean = u"2500007";
  memory.totals[7].values[0] = {u"3", u"1.250", u"4.50", u"0", u"0"};
  memory.commands = {38};
  Json seeded = MemoryToJson(memory);
  dir.Write("seed.json", seeded.dump(2));
  ProcessResult load =
      RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("seed.json")}, {}, "");
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Dump(db), seeded);

  // PLU 9 is already stored and PLU 8 is new, so this one file tries both replacing and adding. It
  // has no texts, which must therefore stay as seeded.
  dir.Write("more.json", R"({"plus": [{"number": 9, "unit_price": "3.00"}, {"number": 8}],
                            "commands": [1]})");
  load = RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("more.json")}, {}, "");
  ASSERT_EQ(load.status, 0) << load.err;
  Json merged = Dump(db);
  // PLUs 7 and 9 from the seed and 8 from this file make three; 9 is counted once.
  EXPECT_EQ(merged["plus"].size(), 3u);
  EXPECT_EQ(merged["plus"][1]["number"], 8) << "sorted by number";
  EXPECT_EQ(merged["plus"][2]["unit_price"], "3.00") << "the same number is replaced";
  // Commands have no number to match on, so the loaded ones are appended: [38] and then [1].
  EXPECT_EQ(merged["commands"], Json::parse("[38, 1]"));
  EXPECT_EQ(merged["texts"], seeded["texts"]);

  dir.Write("bad.json", R"({"texts": [{"number": 99}]})");
  load = RunProcess({VELKSCALE_BINARY, "load", "--db", db, dir.File("bad.json")}, {}, "");
  EXPECT_EQ(load.status, 1);
  // The message has to name the place in the file, here element 0 of texts, along with the number
  // it refused.
  EXPECT_NE(load.err.find("texts[0]: number 99"), std::string::npos) << load.err;
  EXPECT_EQ(Dump(db), merged) << "a refused file changes nothing";
}

// Each case uses a connection of its own, and after each one a new client must still be able to
// write. All cases share one simulator, so a crash in one would fail those that follow.
TEST(Velkscale, MalformedFramesDropOnlyTheirConnection) {
  auto sim = StartSimulator(":memory:");
  std::string hello;
  protocol::EncodeRequest(protocol::Request{}, &hello);
  struct Case {
    // The lengths are passed explicitly in the table because the bytes contain zeros, and a plain
    // literal would end at the first of them.
    std::string bytes;
    // Whether to shake hands first. Cases about the content of a request need it, as a request
    // sent without it is refused for that reason alone.
    bool greet;
    bool hang_up;  // close right after sending
    const char* logged;
  };
  // A frame is a four-byte big-endian length and then that many bytes. 7f ff ff ff announces
  // 2147483647; 00 00 00 05 followed by 02 00 promises five bytes and brings two; 42 is message
  // type 66. In the last case the length 0x16 is 22, which with the header makes the 26 bytes
  // given.
  const Case cases[] = {
      {std::string("\x7f\xff\xff\xff", 4), false, false, "frame length 2147483647 is outside"},
      {std::string("\x00\x00\x00\x00", 4), false, false, "frame length 0 is outside"},
      {std::string("\x00\x00\x00\x05\x02\x00", 6), false, true,
       "ended inside a frame (2 of 5 bytes)"},
      {std::string("\x00\x00", 2), true, true, "ended inside a frame header"},
      {std::string("\x00\x00\x00\x01\x42", 5), true, false, "malformed frame: message type 66"},
      {std::string("\x00\x00\x00\x02\x02\x00", 6), true, false, "malformed frame: truncated"},
      {std::string("\x00\x00\x00\x09\x02\x00\x00\x00\x01\x00\x00\x00\x01", 13), false, false,
       "before the handshake"},
      // WriteText 1 of a text that is the lone byte 0x80.
      {std::string("\x00\x00\x00\x16\x05\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x80"
                   "\x00\x00\x00\x00\x00\x00\x00\x00",
                   26),
       true, false, "malformed frame: label text: text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    TcpSocket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
    if (c.greet) {
      std::string body;
      raw.SendAll(hello, DeadlineAfter(2000));
      ASSERT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).ok());
    }
    raw.SendAll(c.bytes, DeadlineAfter(2000));
    std::string body;
    // A frame cut short looks like one still on its way until the peer closes, so these cases
    // close first and are judged by the log. In the others the simulator itself must close, which
    // the read sees.
    if (c.hang_up) {
      raw.Close();
    } else {
      EXPECT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).closed()) << c.logged;
    }
    // A fresh connection and a full write show that only the offending connection was dropped.
    Link link = Connect(*sim);
    EXPECT_EQ(WritePlu(*link, 1, u"still serving"), kResultOk) << c.logged;
    EXPECT_TRUE(sim->LogHas(c.logged)) << sim->log();
  }
}

// The handshakes are written out as bytes so that they do not depend on the encoder: length 7,
// type 1, the letters VELK and a two-byte version, 11 bytes with the header.
TEST(Velkscale, RefusesAClientOfAnotherProtocolVersionAndSaysSo) {
  auto sim = StartSimulator(":memory:");
  TcpSocket raw;
  std::string body;
  ASSERT_TRUE(raw.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  // The handshake of version 1: its form is that of every version.
  raw.SendAll(std::string("\x00\x00\x00\x07\x01VELK\x00\x01", 11), DeadlineAfter(2000));
  ASSERT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).ok());
  protocol::Answer answer;
  ASSERT_TRUE(protocol::DecodeAnswer(body, &answer).ok());
  // The refusal carries the simulator's own version and not the client's, so the client can tell
  // what it would have to speak.
  EXPECT_EQ(answer.version, protocol::kVersion);
  EXPECT_EQ(answer.result, kResultBadVersion);
  // The connection is closed only after the refusal has been sent, so the client gets to read the
  // reason.
  EXPECT_TRUE(protocol::ReadFrame(raw, DeadlineAfter(2000), &body).closed());
  EXPECT_TRUE(sim->LogHas("refused: the peer speaks protocol version 1, this simulator version " +
                          std::to_string(protocol::kVersion)))
      << sim->log();
  // A client of version 2 is served in its own version.
  TcpSocket older;
  ASSERT_TRUE(older.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  older.SendAll(std::string("\x00\x00\x00\x07\x01VELK\x00\x02", 11), DeadlineAfter(2000));
  ASSERT_TRUE(protocol::ReadFrame(older, DeadlineAfter(2000), &body).ok());
  ASSERT_TRUE(protocol::DecodeAnswer(body, &answer).ok());
  // An accepted client gets its own version back, here 2, not the newest one the simulator knows.
  EXPECT_EQ(answer.version, 2);
  EXPECT_EQ(answer.result, kResultOk);
}

// Sends `request` on `socket` and gives the answer; false when the simulator closed instead.
bool Ask(TcpSocket& socket, const protocol::Request& request, protocol::Answer* answer) {
  std::string frame, body;
  EXPECT_TRUE(protocol::EncodeRequest(request, &frame).ok());
  socket.SendAll(frame, DeadlineAfter(2000));
  // Any failed read gives false, also when no answer comes within two seconds, and `answer` then
  // keeps its earlier content.
  if (!protocol::ReadFrame(socket, DeadlineAfter(2000), &body).ok()) {
    return false;
  }
  EXPECT_TRUE(protocol::DecodeAnswer(body, answer).ok());
  return true;
}

// --protocol 3 plays a scale of version 3: it refuses the newer handshake with its own version
// and takes an operation of version 4 for a malformed request.
TEST(Velkscale, SpeaksAnOlderVersionWhenToldTo) {
  auto sim = StartSimulator(":memory:", {"--protocol", "3"});
  protocol::Request hello;
  protocol::Answer answer;
  TcpSocket newer;
  ASSERT_TRUE(newer.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  ASSERT_TRUE(Ask(newer, hello, &answer));
  EXPECT_EQ(answer.version, 3);
  EXPECT_EQ(answer.result, kResultBadVersion);
  TcpSocket older;
  ASSERT_TRUE(older.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  // The same request is accepted once it states version 3, so the refusal above was about the
  // version alone.
  hello.version = 3;
  ASSERT_TRUE(Ask(older, hello, &answer));
  EXPECT_EQ(answer.result, kResultOk);
  protocol::Request write;
  write.op = protocol::Op::kWritePluChained;
  write.sequence = 1;
  write.number = 1;
  // The handshake on this connection succeeded, so it is the operation that ends it, and no answer
  // comes.
  EXPECT_FALSE(Ask(older, write, &answer));
  EXPECT_TRUE(sim->LogHas("refused: the peer speaks protocol version 4, this simulator version 3"))
      << sim->log();
  EXPECT_TRUE(sim->LogHas("dropped: WritePLUChained is not in protocol version 3")) << sim->log();
  EXPECT_EQ(RunProcess({VELKSCALE_BINARY, "serve", "--protocol", "1"}, {}, "").status, 2);
}

TEST(Velkscale, ServesSeveralConnectionsAtOnceAndStopsOnSignals) {
  TempDir dir;
  std::string db = dir.File("scale.db");
  auto sim = StartSimulator(db, {"--quiet"});
  constexpr int kClients = 4;
  constexpr int kWrites = 25;
  std::vector<Link> links;
  // Links are made before any thread starts, and each thread then uses only its own. The vector
  // does not change while the threads hold a reference to it.
  for (int i = 0; i < kClients; ++i) links.push_back(Connect(*sim));
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&links, i] {
      for (int n = 0; n < kWrites; ++n) {
        // The numbers never overlap: client 0 writes 1 to 25, client 1 writes 26 to 50 and client
        // 3 ends at 100. The dump must therefore hold exactly 100 PLUs, and a lost write would
        // show.
        EXPECT_EQ(WritePlu(*links[i], 1 + i * kWrites + n, u"PLU"), kResultOk);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  // A peer stuck inside a frame holds up nothing.
  TcpSocket stuck;
  ASSERT_TRUE(stuck.Connect("127.0.0.1", sim->port(), DeadlineAfter(2000)).ok());
  // The header promises five bytes and only one follows, so the simulator is left waiting for the
  // rest while it is told to stop.
  stuck.SendAll(std::string("\x00\x00\x00\x05\x01", 5), DeadlineAfter(2000));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sim->Stop(SIGTERM), 0) << "stops with connections still open";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(sim->log().find("velkscale: stopped"), std::string::npos);
  EXPECT_EQ(sim->log().find("WritePLU"), std::string::npos) << "--quiet logs no requests";
  EXPECT_EQ(Dump(db)["plus"].size(), static_cast<size_t>(kClients * kWrites));

  // SIGINT must end it with status 0 just as SIGTERM did, this time with no client connected.
  sim = StartSimulator(db);
  EXPECT_EQ(sim->Stop(SIGINT), 0);
}

TEST(Velkscale, ServesSeveralScalesEachWithItsOwnMemoryAndFaults) {
  TempDir dir;
  std::string error;
  std::unique_ptr<SimulatorProcess> sim;
  // The 3 asks for three scales in one process; the fault is given once and applies to each of
  // them.
  error = SimulatorProcess::Start({dir.File("fleet.db"), {"--quiet", "--fault", "drop=4"}, 3}, &sim)
              .Message();
  ASSERT_NE(sim, nullptr) << error;
  ASSERT_EQ(sim->ports().size(), 3u);
  // Scale K takes K writes. Each counts its own requests, so only the third scale's third
  // write (its fourth request, after the handshake) is dropped.
  for (int scale = 1; scale <= 3; ++scale) {
    Link link = ConnectTo(sim->ports()[scale - 1]);
    // Numbers carry the scale in the tens: scale 2 writes 21 and 22, scale 3 writes 31 and 32 and
    // then tries 33.
    for (int n = 1; n <= std::min(scale, 2); ++n) {
      EXPECT_EQ(WritePlu(*link, 10 * scale + n, u"PLU"), kResultOk);
    }
    if (scale == 3) {
      int32_t result = 0;
      // A dropped connection leaves no answer, so the call itself fails.
      EXPECT_NE(link->WritePLU(33, &result), kSOk);
    }
  }
  EXPECT_EQ(sim->Stop(SIGTERM), 0);
  // The scale's number goes into the file name before the extension, so fleet.db becomes
  // fleet-1.db, fleet-2.db and fleet-3.db.
  EXPECT_EQ(Dump(dir.File("fleet-1.db"))["plus"].size(), 1u);
  EXPECT_EQ(Dump(dir.File("fleet-2.db"))["plus"].size(), 2u);
  Json third = Dump(dir.File("fleet-3.db"));
  // Only 31 and 32 are there: the dropped write was not stored.
  ASSERT_EQ(third["plus"].size(), 2u);
  EXPECT_EQ(third["plus"][0]["number"], 31);

  // Scales take consecutive ports, and a second one after 65535 would need 65536, which does not
  // exist. That is a usage error, status 2, not a failure to bind.
  ProcessResult crowded = RunProcess(
      {VELKSCALE_BINARY, "serve", "--port", "65535", "--scales", "2", "--db", ":memory:"}, {}, "",
      5000);
  EXPECT_EQ(crowded.status, 2);
  EXPECT_NE(crowded.err.find("leaves no room for 2 scales"), std::string::npos) << crowded.err;
}

TEST(Velkscale, StartFailuresAreReported) {
  auto sim = StartSimulator(":memory:");
  // The port is held by the simulator started above, so the arguments are valid and only the bind
  // fails, which makes it status 1.
  ProcessResult busy = RunProcess(
      {VELKSCALE_BINARY, "serve", "--port", sim->port_text(), "--db", ":memory:"}, {}, "", 5000);
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find("bind"), std::string::npos) << busy.err;

  TempDir dir;
  ProcessResult dump = RunProcess({VELKSCALE_BINARY, "dump", "--db", dir.File("none.db")}, {}, "");
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("no database"), std::string::npos) << dump.err;
  // A link to itself cannot be resolved, so looking at the path fails with an error other than
  // absence. The message must give that error and not claim that there is no database.
  std::filesystem::create_symlink(dir.File("loop.db"), dir.File("loop.db"));
  ProcessResult unseen =
      RunProcess({VELKSCALE_BINARY, "dump", "--db", dir.File("loop.db")}, {}, "");
  EXPECT_EQ(unseen.status, 1);
  // The reason is taken from the system's own error text, so the whole line can be compared
  // without fixing its wording here.
  EXPECT_EQ(unseen.err,
            "velkscale: cannot read " + dir.File("loop.db") + ": " +
                std::make_error_code(std::errc::too_many_symbolic_link_levels).message() + "\n");
  ProcessResult usage = RunProcess({VELKSCALE_BINARY, "serve", "--port", "x"}, {}, "");
  EXPECT_EQ(usage.status, 2);
}

TEST(Velkscale, VersionAndUnknownCommands) {
  ProcessResult version = RunProcess({VELKSCALE_BINARY, "--version"}, {}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "velkscale 1.1.0\n");
  ProcessResult bogus = RunProcess({VELKSCALE_BINARY, "bogus"}, {}, "");
  EXPECT_EQ(bogus.status, 2);
  // rfind from position 0 can match only at the very start, so this checks the beginning of the
  // output and leaves open what follows.
  EXPECT_EQ(bogus.err.rfind("velkscale: unknown command \"bogus\"; the commands are serve, dump "
                            "and load\n",
                            0),
            0u)
      << bogus.err;
  ProcessResult extra = RunProcess({VELKSCALE_BINARY, "dump", "bogus"}, {}, "");
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("bogus"), std::string::npos) << extra.err;
  // A :memory: database is only ever the serve's own: a dump of one has nothing to read.
  ProcessResult memory = RunProcess({VELKSCALE_BINARY, "dump", "--db", ":memory:"}, {}, "");
  EXPECT_EQ(memory.status, 2);
  EXPECT_EQ(memory.err.rfind("velkscale: dump --db :memory: has nothing to read", 0), 0u)
      << memory.err;
}

// Each --help names the exit statuses and the manual page; serve's names every fault form.
TEST(Velkscale, HelpNamesExitStatusesManualPageAndFaultForms) {
  // The first element is spelled out as a vector because the type of the list is deduced from it;
  // the bare braces after it have no type of their own.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"serve", "--help"}, {"dump", "--help"}}) {
    std::vector<std::string> argv = {VELKSCALE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult help = RunProcess(argv, {}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 done, 1 failure"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Manual page: velkscale(1)."), std::string::npos);
  }
  ProcessResult serve = RunProcess({VELKSCALE_BINARY, "serve", "--help"}, {}, "");
  EXPECT_NE(serve.out.find("Alter:N=FIELD"), std::string::npos) << serve.out;
}

}  // namespace
}  // namespace velk::sim
