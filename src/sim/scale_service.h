// What the simulated scale does with a request: the rules of its tables, the totals statuses,
// command 38 and the faults, on top of the store. Sockets and frames are the server's business.
#ifndef VELKCONS_SIM_SCALE_SERVICE_H_
#define VELKCONS_SIM_SCALE_SERVICE_H_

#include "platform/status.h"
#include "scalelink/protocol.h"
#include "scalelink/scale_commands.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/store.h"

namespace velk::sim {

class ScaleService {
 public:
  // `version`: the newest protocol version the scale speaks, from kOldestVersion to kVersion.
  ScaleService(Store& store, Faults& faults, Log& log, uint16_t version = protocol::kVersion)
      : store_(store), faults_(faults), log_(log), version_(version) {}

  // Reads answer by the rules of the scale's tables (scalelink/scale_memory.h). A faulted read
  // delivers no record. The answer carries the request's sequence number. A write is committed
  // before Handle returns. A chained write is done as the WritePLU it carries, faults included;
  // whether its chain lets it be done is the connection's business (write_chain.h).
  protocol::Answer Handle(const protocol::Request& request);

  // The two steps of Handle, for requests done together in one transaction (RequestBatch).
  // Answers without the store: the handshake, or a fault, drawn once for each call; false when
  // the store is to answer.
  bool Respond(const protocol::Request& request, protocol::Answer* answer);
  // Fills the fresh `answer` from the store; returns the store's failure, if any (the answer
  // then says kResultScaleFailure). A write is stored as the Alter faults alter it.
  Status Do(const protocol::Request& request, protocol::Answer* answer);

  Store& store() { return store_; }
  Log& log() { return log_; }
  uint16_t version() const { return version_; }

 private:
  Status Apply(const protocol::Request& request, protocol::Answer* answer);
  Status NextTotals(int32_t after, protocol::Answer* answer);
  // ReadPLUTotals and a stream's part: the answers that ReadNextPLUTotal would give one after
  // another from `after`, at most `count`, each PLU after the first counted as the request it
  // stands for, so that the faults act as on calls.
  Status ManyTotals(int32_t after, uint16_t count, protocol::Answer* answer);

  Store& store_;
  Faults& faults_;
  Log& log_;
  const uint16_t version_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SCALE_SERVICE_H_
