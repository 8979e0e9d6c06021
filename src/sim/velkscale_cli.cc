/*
 * Runs the simulator's command line: it serves scales over TCP, writes a scale's memory as JSON,
 * or merges such JSON into a database. VelkscaleMain has CLI11 fill one Options and passes it to
 * Serve, Dump or Load, whose result becomes the exit status. Serve prepares all its scales,
 * listening ports included, before it announces or runs one, so a bad fault or a taken port ends
 * the command before the first listening line. Dump and Load go through Memory, which stands
 * between the JSON and the Store.
 */
#include "sim/velkscale_cli.h"

#include <CLI/CLI.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "scalelink/link_defaults.h"
#include "scalelink/protocol.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/memory_json.h"
#include "sim/scale_service.h"
#include "sim/server.h"
#include "sim/store.h"
#include "velk_version.h"

namespace velk::sim {
namespace {

// A load file larger than this is refused before it is read.
constexpr size_t kMaxLoadFileBytes = 256u << 20;

// Filled by the parser for whichever command is given; the values set here are the defaults its
// help shows.
struct Options {
  std::string bind = "127.0.0.1";
  uint16_t port = kDefaultPort;
  // The parser admits 1 to 1000, so Serve can count on a first scale.
  int scales = 1;
  std::string db = "velkscale.db";
  std::vector<std::string> faults;
  bool quiet = false;
  bool nagle = false;
  int protocol = protocol::kVersion;
  bool compact = false;
  std::string file;
};

// The memory with one record per line, for people reading it on a terminal.
void WriteCompact(const Json& memory, std::ostream& out) {
  out << "{\n";
  // Counts the members written, so that the last gets no comma: of three, the first two make it 1
  // and 2, and the third makes it 3, which is no longer below the size.
  size_t key = 0;
  for (const auto& [name, records] : memory.items()) {
    out << "  \"" << name << "\": ";
    // An empty list, or one that does not start with an object, such as plain numbers, stays on
    // one line. The first entry speaks for the whole list.
    if (records.empty() || !records.front().is_object()) {
      out << records.dump() << (++key < memory.size() ? ",\n" : "\n");
      continue;
    }
    out << "[";
    for (size_t i = 0; i < records.size(); ++i) {
      out << (i == 0 ? "\n    " : ",\n    ")
          << records[i].dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out << "\n  ]" << (++key < memory.size() ? ",\n" : "\n");
  }
  // The flush makes a failed write show in the stream's state, which Dump checks next.
  out << "}" << std::endl;
}

// Hands the status back, so a caller can report and return in one statement.
int Fail(std::ostream& err, const std::string& message, int status = kExitFailure) {
  err << "velkscale: " << message << std::endl;
  return status;
}

// One simulated scale: its own memory and its own fault counters, behind its own port.
struct Scale {
  // The order matters: the service uses the store and the faults, and the server uses the service.
  // Members are destroyed from the last to the first, so each goes before what it refers to.
  Faults faults;
  std::unique_ptr<Store> store;
  std::unique_ptr<ScaleService> service;
  std::unique_ptr<Server> server;
};

// The database of scale `index` (from 1) of `count`: with several scales, PATH gets the index
// before its extension (velkscale.db: velkscale-1.db, velkscale-2.db, ...).
std::string ScaleDb(const std::string& db, int index, int count) {
  // Each opening of :memory: makes a separate database, so several scales can share that name
  // without sharing records.
  if (count == 1 || db == ":memory:") return db;
  const std::filesystem::path path(db);
  // Folder and extension are kept: scale 2 of data/shop.db gets data/shop-2.db, and of data/shop
  // gets data/shop-2.
  return (path.parent_path() /
          (path.stem().string() + "-" + std::to_string(index) + path.extension().string()))
      .string();
}

int Serve(const Options& options, std::ostream& out, std::ostream& err) {
  // The last port is port + scales - 1: from 65530, six scales end at 65535 and fit, a seventh
  // would need 65536. Port 0 is exempt, as each scale then takes a free port.
  if (options.port != 0 && options.port + options.scales - 1 > 65535) {
    return Fail(err,
                "--port " + std::to_string(options.port) + " leaves no room for " +
                    std::to_string(options.scales) + " scales",
                kExitUsage);
  }
  // One log for all the scales, so their lines come out in one stream.
  Log log(err, !options.quiet);
  std::vector<std::unique_ptr<Scale>> scales;
  for (int i = 0; i < options.scales; ++i) {
    // On the heap, because the service and the server keep references into the Scale; the vector
    // may move its pointers, never the Scale.
    auto scale = std::make_unique<Scale>();
    for (const std::string& spec : options.faults) {
      // Each scale reads the specifications anew to get counters of its own. A bad one already
      // fails at the first scale, as a usage error.
      if (Status added = scale->faults.Add(spec); !added.ok()) {
        return Fail(err, added.Message(), kExitUsage);
      }
    }
    Status opened = Store::Open(ScaleDb(options.db, i + 1, options.scales), &scale->store);
    if (!opened.ok()) return Fail(err, opened.Message());
    // The cast loses nothing, as the parser has held the version between the oldest and the
    // newest.
    scale->service = std::make_unique<ScaleService>(*scale->store, scale->faults, log,
                                                    static_cast<uint16_t>(options.protocol));
    scale->server = std::make_unique<Server>(*scale->service, scale->faults, log);
    const uint16_t port = options.port == 0 ? 0 : static_cast<uint16_t>(options.port + i);
    // Done for each scale before any thread starts, so returning here leaves no server running.
    if (Status listened = scale->server->Listen(options.bind, port); !listened.ok()) {
      return Fail(err, listened.Message());
    }
    if (options.nagle) scale->server->KeepNagle();
    scales.push_back(std::move(scale));
  }
  // The handlers are in place before the listening lines: whoever waits for them may stop the
  // simulator at once, and must get a clean stop, not the default end of the process.
  const std::atomic<bool>& stop = StopOnSignals();
  for (const auto& scale : scales) {
    // The port is asked of the server, since with --port 0 the option does not tell which one was
    // taken.
    out << "listening on " << options.bind << ":" << scale->server->port() << "\n";
  }
  // A program reading these lines through a pipe would otherwise wait for a buffer that does not
  // fill.
  out << std::flush;
  std::vector<std::thread> threads;
  // Starts at 1 because the first scale runs on the calling thread below; a single scale needs no
  // extra thread.
  for (size_t i = 1; i < scales.size(); ++i) {
    // The server is captured as a pointer by value, since `i` changes while the thread runs.
    threads.emplace_back([&stop, server = scales[i]->server.get()] { server->Run(stop); });
  }
  scales.front()->server->Run(stop);
  // Joined before `scales` and `log` go out of scope, as the threads use both.
  for (std::thread& thread : threads) thread.join();
  log.Event("stopped");
  return 0;
}

int Dump(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.db == ":memory:") {
    return Fail(err,
                "dump --db :memory: has nothing to read: such a memory lives only inside the "
                "serve that made it; serve with --db FILE to dump what it keeps",
                kExitUsage);
  }
  // A path that cannot be looked at is not said to hold no database.
  FileInfo info;
  const Status looked = FileSystem::Default().Stat(options.db, &info);
  if (!looked.ok()) return Fail(err, "cannot read " + options.db + ": " + looked.Reason());
  // Told apart here to give a plain message; what any other kind of file holds is for the opening
  // to judge.
  if (info.kind == FileKind::kMissing || info.kind == FileKind::kFolder) {
    return Fail(err, "no database at " + options.db);
  }
  std::unique_ptr<Store> store;
  Memory memory;
  Status read = Store::OpenReadOnly(options.db, &store);
  if (read.ok()) read = store->ReadAll(&memory);
  if (!read.ok()) return Fail(err, read.Message());
  Json json = MemoryToJson(memory);
  if (options.compact) {
    WriteCompact(json, out);
  } else {
    // Text that is not valid UTF-8 is written with replacement characters; by default the library
    // would throw instead.
    out << json.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
  }
  // A dump redirected to a full disk must not pass for a whole one.
  if (!out) return Fail(err, "the dump could not be written to standard output");
  return 0;
}

int Load(const Options& options, std::ostream& err) {
  std::string text;
  const Status read = FileSystem::Default().ReadFile(options.file, &text, kMaxLoadFileBytes);
  // The size limit has its own message, as the file could be read but is not wanted.
  if (read.code() == std::errc::file_too_large) {
    return Fail(err, options.file + " is too large to load");
  }
  if (!read.ok()) return Fail(err, "cannot read " + options.file + ": " + read.Reason());
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return Fail(err, options.file + " is not valid JSON");
  Memory memory;
  // The whole file is decoded before the database is opened, so a bad file neither creates a
  // database nor changes one.
  if (Status parsed = MemoryFromJson(json, &memory); !parsed.ok()) {
    return Fail(err, parsed.Within(options.file).Message());
  }
  std::unique_ptr<Store> store;
  Status merged = Store::Open(options.db, &store);
  // The merge is one transaction, so a failure leaves none of the file's records behind.
  if (merged.ok()) merged = store->Merge(memory);
  if (!merged.ok()) return Fail(err, merged.Message());
  return 0;
}

}  // namespace

int VelkscaleMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "velkscale: a label scale's memory behind the scale protocol, for rehearsals "
      "and tests",
      "velkscale");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 done, 1 failure (database, port, file, output), 2 usage error.\n"
      "Manual page: velkscale(1).");
  app.set_version_flag("--version", std::string("velkscale ") + kVelkVersion);
  // The parser writes into this object through references, so it has to outlive the parse.
  Options options;
  CLI::App* serve = app.add_subcommand("serve", "answer scale links on a TCP port");
  serve->add_option("--bind", options.bind, "IPv4 address to listen on")->capture_default_str();
  serve->add_option("--port", options.port, "TCP port; 0 takes a free one")->capture_default_str();
  serve->add_option("--db", options.db, "SQLite database; :memory: keeps nothing")
      ->capture_default_str();
  serve->add_option("--fault", options.faults,
                    "OP[:N]=R[*C], TotalStatus:N=S, Alter:N=FIELD, drop=K or delay=MS; may be "
                    "repeated");
  serve
      ->add_option("--scales", options.scales,
                   "scales to serve, each with its own memory, on consecutive ports from --port "
                   "(free ports with --port 0)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  serve->add_flag("--quiet", options.quiet, "log connections and errors, not each request");
  serve
      ->add_option("--protocol", options.protocol,
                   "the newest protocol version to speak, as an older scale would")
      ->capture_default_str()
      ->check(CLI::Range(static_cast<int>(protocol::kOldestVersion),
                         static_cast<int>(protocol::kVersion)));
  serve->add_flag("--nagle", options.nagle,
                  "keep Nagle's algorithm on, as many embedded stacks do: small answers wait "
                  "for the acknowledgement of the ones before");
  CLI::App* dump = app.add_subcommand("dump", "write the whole memory as JSON");
  // The three commands bind --db to the same field, which works because one command is given at a
  // time.
  dump->add_option("--db", options.db, "SQLite database")->capture_default_str();
  dump->add_flag("--compact", options.compact, "one record per line");
  CLI::App* load = app.add_subcommand("load", "merge a JSON file into the memory");
  load->add_option("--db", options.db, "SQLite database")->capture_default_str();
  load->add_option("FILE", options.file, "JSON in the form that dump writes")->required();
  // Left to itself, the parser would only say that a command is required.
  const auto is_command = [&](const CLI::App* command) { return command->get_name() == argv[1]; };
  // The count is checked first because is_command reads argv[1]. A first word with a dash is an
  // option and left to the parser.
  if (argc >= 2 && argv[1][0] != '-' && app.get_subcommands(is_command).empty()) {
    err << "velkscale: unknown command \"" << argv[1]
        << "\"; the commands are serve, dump and load\nRun with --help for more information.\n";
    return kExitUsage;
  }
  // The library tells a command line it refuses, --help and --version by an exception, caught
  // at the call: it prints what it has to say, and its exit status becomes ours.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e, out, err);
    // The library gives 0 for --help and --version and a code of its own for each kind of error;
    // all of those become the one usage status.
    return status == 0 ? 0 : kExitUsage;
  }
  if (serve->parsed()) return Serve(options, out, err);
  if (dump->parsed()) return Dump(options, out, err);
  // The parser insists on exactly one command, so what is neither serve nor dump is load.
  return Load(options, err);
}

}  // namespace velk::sim
