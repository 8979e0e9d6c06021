#include "sim/velkscale_cli.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "scalelink/protocol.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/memory_json.h"
#include "sim/scale_service.h"
#include "sim/server.h"
#include "sim/store.h"

namespace velk::sim {
namespace {

// A load file larger than this is refused before it is read.
constexpr size_t kMaxLoadFileBytes = 256u << 20;

struct Options {
  std::string bind = "127.0.0.1";
  uint16_t port = protocol::kDefaultPort;
  std::string db = "velkscale.db";
  std::vector<std::string> faults;
  bool quiet = false;
  bool compact = false;
  std::string file;
};

// The memory with one record per line, for people reading it on a terminal.
void WriteCompact(const Json& memory, std::ostream& out) {
  out << "{\n";
  size_t key = 0;
  for (const auto& [name, records] : memory.items()) {
    out << "  \"" << name << "\": ";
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
  out << "}" << std::endl;
}

int Fail(std::ostream& err, const std::string& message, int status = kExitFailure) {
  err << "velkscale: " << message << std::endl;
  return status;
}

int Serve(const Options& options, std::ostream& out, std::ostream& err) {
  Faults faults;
  for (const std::string& spec : options.faults) {
    std::string error;
    if (!faults.Add(spec, &error)) return Fail(err, error, kExitUsage);
  }
  std::string error;
  std::unique_ptr<Store> store = Store::Open(options.db, &error);
  if (!store) return Fail(err, error);
  Log log(err, !options.quiet);
  ScaleService service(*store, faults, log);
  Server server(service, faults, log);
  const std::atomic<bool>& stop = StopOnSignals();
  if (!server.Listen(options.bind, options.port, &error)) return Fail(err, error);
  out << "listening on " << options.bind << ":" << server.port() << std::endl;
  server.Run(stop);
  log.Event("stopped");
  return 0;
}

int Dump(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.db != ":memory:" && !FileExists(FileSystem::Default(), options.db)) {
    return Fail(err, "no database at " + options.db);
  }
  std::string error;
  std::unique_ptr<Store> store = Store::OpenReadOnly(options.db, &error);
  Memory memory;
  if (!store || !store->ReadAll(&memory, &error)) return Fail(err, error);
  Json json = MemoryToJson(memory);
  if (options.compact) {
    WriteCompact(json, out);
  } else {
    out << json.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
  }
  return 0;
}

int Load(const Options& options, std::ostream& err) {
  std::string text;
  const FileStatus read = FileSystem::Default().ReadFile(options.file, &text, kMaxLoadFileBytes);
  if (read.code() == std::errc::file_too_large) {
    return Fail(err, options.file + " is too large to load");
  }
  if (!read.ok()) return Fail(err, "cannot read " + options.file + ": " + read.Reason());
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return Fail(err, options.file + " is not valid JSON");
  Memory memory;
  std::string error;
  if (!MemoryFromJson(json, &memory, &error)) return Fail(err, options.file + ": " + error);
  std::unique_ptr<Store> store = Store::Open(options.db, &error);
  if (!store || !store->Merge(memory, &error)) return Fail(err, error);
  return 0;
}

}  // namespace

int VelkscaleMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "velkscale: a label scale's memory behind the scale protocol, for rehearsals "
      "and tests",
      "velkscale");
  app.require_subcommand(1);
  Options options;
  CLI::App* serve = app.add_subcommand("serve", "answer scale links on a TCP port");
  serve->add_option("--bind", options.bind, "IPv4 address to listen on")->capture_default_str();
  serve->add_option("--port", options.port, "TCP port; 0 takes a free one")->capture_default_str();
  serve->add_option("--db", options.db, "SQLite database; :memory: keeps nothing")
      ->capture_default_str();
  serve->add_option("--fault", options.faults,
                    "OP[:N]=R[*C], TotalStatus:N=S, drop=K or delay=MS; may be repeated");
  serve->add_flag("--quiet", options.quiet, "log connections and errors, not each request");
  CLI::App* dump = app.add_subcommand("dump", "write the whole memory as JSON");
  dump->add_option("--db", options.db, "SQLite database")->capture_default_str();
  dump->add_flag("--compact", options.compact, "one record per line");
  CLI::App* load = app.add_subcommand("load", "merge a JSON file into the memory");
  load->add_option("--db", options.db, "SQLite database")->capture_default_str();
  load->add_option("FILE", options.file, "JSON in the form that dump writes")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e, out, err);
    return status == 0 ? 0 : kExitUsage;
  }
  if (serve->parsed()) return Serve(options, out, err);
  if (dump->parsed()) return Dump(options, out, err);
  return Load(options, err);
}

}  // namespace velk::sim
