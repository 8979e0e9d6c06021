// velk_sim_load: what the simulator holds and whom it serves under hostile loads, in figures.
//
//   velk_sim_load [--velkscale PATH] [--clients N] [--rounds N] [--slow-seconds S] [--runs N]
//
// 1. Memory: N clients (32) each send bursts of 256 reads in one send and read the answers,
//    --rounds times (4): reads of PLUs whose 19 texts are all 1024 three-byte characters, then
//    reads of label formats. Prints the simulator's resident memory at rest and its peak under
//    each burst (VmHWM, reset between the two).
// 2. Slow clients: N clients each send one 13-byte request a byte at a time over S seconds
//    (9.5), inside the bound on a frame, while --runs VelkCons runs (8, PluReport and PLUData,
//    all at once) start a second and a half in. Prints how many runs ended well, and how many
//    slow requests were answered or gave up their places.
//
// --velkscale runs another build of the simulator, to compare; VelkCons is this build's.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/socket.h"
#include "scalelink/frame_io.h"
#include "scalelink/protocol.h"
#include "testing/e2e/process.h"

namespace velk::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string velkscale = VELKSCALE_BINARY;
  int clients = 32;
  int rounds = 4;
  double slow_seconds = 9.5;
  int runs = 8;
};

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "velk_sim_load: " << message << std::endl;
  std::exit(1);
}

// `velkscale serve` on a free port, its log in a file; asked to stop when it goes.
class Simulator {
 public:
  Simulator(const std::string& binary, const std::string& db, const std::string& log) {
    ChildSpec spec;
    spec.program = binary;
    spec.args = {"serve", "--port", "0", "--db", db, "--quiet"};
    spec.err = ChildOutput::File(log);
    const Status started = ChildProcess::Start(spec, &child_);
    if (!started.ok()) Die("the simulator did not start: " + started.Message());
    const std::string prefix = "listening on 127.0.0.1:";
    for (int i = 0; i < 200; ++i) {
      const std::string out = child_->Output();
      const size_t end = out.find('\n');
      if (end != std::string::npos && out.rfind(prefix, 0) == 0) {
        port_ = static_cast<uint16_t>(std::stoi(out.substr(prefix.size(), end - prefix.size())));
        return;
      }
      if (child_->Poll()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Die("the simulator did not say where it listens: " + child_->Output());
  }
  ~Simulator() {
    child_->Terminate();
    child_->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }

  uint16_t port() const { return port_; }
  // A line of /proc/PID/status, in KiB.
  long StatusKib(const std::string& name) const {
    std::ifstream status("/proc/" + std::to_string(child_->id()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
  }
  // Starts the peak resident memory afresh.
  void ResetPeak() const {
    std::ofstream("/proc/" + std::to_string(child_->id()) + "/clear_refs") << "5";
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  uint16_t port_ = 0;
};

std::string Frame(const protocol::Request& request) {
  std::string frame;
  if (Status encoded = protocol::EncodeRequest(request, &frame); !encoded.ok()) {
    Die(encoded.Message());
  }
  return frame;
}

protocol::Request Ask(protocol::Op op, int32_t number, uint32_t sequence) {
  protocol::Request request;
  request.op = op;
  request.number = number;
  request.sequence = sequence;
  return request;
}

TcpSocket Greeted(uint16_t port) {
  TcpSocket socket;
  std::string body;
  Status greeted = socket.Connect("127.0.0.1", port, DeadlineAfter(5000));
  if (greeted.ok()) greeted = socket.SendAll(Frame(protocol::Request{}), DeadlineAfter(5000));
  if (greeted.ok()) greeted = protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
  if (!greeted.ok()) Die("no handshake: " + greeted.Message());
  return socket;
}

// Every client sends `rounds` bursts of 256 reads of `op` and reads all answers; the peak
// resident memory of the simulator meanwhile, in KiB.
long Burst(const Simulator& simulator, const Options& options, protocol::Op op) {
  simulator.ResetPeak();
  std::vector<std::thread> clients;
  std::atomic<int> failed{0};
  for (int c = 0; c < options.clients; ++c) {
    clients.emplace_back([&, c] {
      TcpSocket socket = Greeted(simulator.port());
      uint32_t sequence = 0;
      for (int round = 0; round < options.rounds; ++round) {
        std::string burst;
        for (int i = 0; i < 256; ++i) burst += Frame(Ask(op, c % 32 + 1, ++sequence));
        std::string body;
        if (!socket.SendAll(burst, DeadlineAfter(10000)).ok()) ++failed;
        for (int i = 0; i < 256; ++i) {
          if (!protocol::ReadFrame(socket, DeadlineAfter(10000), &body).ok()) {
            ++failed;
            return;
          }
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  if (failed > 0) std::cout << "  (" << failed << " clients lost answers)\n";
  return simulator.StatusKib("VmHWM");
}

// The slow clients and the runs beside them.
void SlowClients(const Simulator& simulator, const Options& options, const fs::path& dir) {
  const std::string request = Frame(Ask(protocol::Op::kReadPlu, 1, 1));
  std::vector<TcpSocket> slow;
  for (int c = 0; c < options.clients; ++c) slow.push_back(Greeted(simulator.port()));
  const auto every =
      std::chrono::duration<double>(options.slow_seconds / static_cast<double>(request.size() - 1));
  std::thread trickle([&] {
    for (size_t at = 0; at < request.size(); ++at) {
      if (at > 0) std::this_thread::sleep_for(every);
      for (TcpSocket& socket : slow) {
        socket.SendAll(std::string_view(request).substr(at, 1), DeadlineAfter(1000));
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::thread> runs;
  std::atomic<int> ended_well{0};
  for (int r = 0; r < options.runs; ++r) {
    const fs::path work = dir / ("run" + std::to_string(r));
    fs::create_directories(work);
    std::ofstream(work / "VelkCons.ini") << "[Reports]\r\nDoIt=Yes\r\nErrors=Stop\r\n"
                                            "[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n";
    std::ofstream(work / "plufile.txt") << "1;Bread;1.20;0;3;\r\n2;Milk;0.90;0;5;\r\n";
    runs.emplace_back([&, work] {
      const ProcessResult run =
          RunProcess(VelkConsCommand({"127.0.0.1"}),
                     {{"VELKSM_PORT", std::to_string(simulator.port())}}, work.string(), 60000);
      if (run.status == 0 && run.out.find("VelkCons.exe - end") != std::string::npos) {
        ++ended_well;
      }
    });
  }
  for (std::thread& run : runs) run.join();
  trickle.join();
  int answered = 0, gave_up = 0;
  for (TcpSocket& socket : slow) {
    std::string body;
    const Status status = protocol::ReadFrame(socket, DeadlineAfter(5000), &body);
    answered += status.ok();
    gave_up += status.closed();
  }
  std::cout << "slow clients: " << options.clients << ", a request each over "
            << options.slow_seconds << " s; real runs ended well: " << ended_well << " of "
            << options.runs << "; slow requests answered: " << answered
            << ", gave up their places: " << gave_up << "\n";
}

// The seed: 32 PLUs with every text at its longest, 32 label formats.
void Seed(const std::string& velkscale, const fs::path& dir, const std::string& db) {
  std::string longest;
  for (int i = 0; i < 1024; ++i) longest += "語";
  const std::string text = "\"" + longest + "\"";
  std::ostringstream json;
  json << "{\"plus\": [";
  for (int n = 1; n <= 32; ++n) {
    json << (n > 1 ? "," : "") << "{\"number\": " << n << ", \"name\": [" << text << "," << text
         << "," << text << "], \"unit_price\": " << text << ", \"used_by_date\": " << text
         << ", \"ean_data\": " << text << ", \"time_print\": [" << text << "," << text
         << "], \"ingredient\": [";
    for (int line = 0; line < 11; ++line) json << (line > 0 ? "," : "") << text;
    json << "]}";
  }
  json << "], \"label_formats\": [";
  for (int n = 1; n <= 32; ++n) json << (n > 1 ? "," : "") << "{\"number\": " << n << "}";
  json << "]}";
  const fs::path file = dir / "seed.json";
  std::ofstream(file) << json.str();
  const ProcessResult load = RunProcess({velkscale, "load", "--db", db, file.string()}, {}, "");
  if (load.status != 0) Die("velkscale load failed: " + load.err);
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--velkscale") {
      options.velkscale = value;
    } else if (name == "--clients") {
      options.clients = std::stoi(value);
    } else if (name == "--rounds") {
      options.rounds = std::stoi(value);
    } else if (name == "--slow-seconds") {
      options.slow_seconds = std::stod(value);
    } else if (name == "--runs") {
      options.runs = std::stoi(value);
    } else {
      Die("unknown option " + name);
    }
  }
  char dir_template[] = "/tmp/velk-sim-load-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) Die("no temporary folder");
  const fs::path dir = dir_template;
  const std::string db = (dir / "load.db").string();
  Seed(options.velkscale, dir, db);
  {
    Simulator simulator(options.velkscale, db, (dir / "velkscale.log").string());
    std::cout << "simulator at rest: " << simulator.StatusKib("VmRSS") << " KiB\n";
    std::cout << "peak under " << options.clients << " clients x " << options.rounds
              << " bursts of 256 reads of long PLUs: "
              << Burst(simulator, options, protocol::Op::kReadPlu) << " KiB\n";
    std::cout << "peak under the same bursts of layout reads: "
              << Burst(simulator, options, protocol::Op::kReadLabelFormat) << " KiB\n";
    SlowClients(simulator, options, dir);
  }
  fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace velk::bench

int main(int argc, char** argv) { return velk::bench::Main(argc, argv); }
