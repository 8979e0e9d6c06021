// What the simulated scale does with one request: the rules of its tables, the totals statuses,
// command 38 and the faults, on top of the store. Sockets and frames are the server's business.
#ifndef VELKCONS_SIM_SCALE_SERVICE_H_
#define VELKCONS_SIM_SCALE_SERVICE_H_

#include "scalelink/protocol.h"
#include "scalelink/scale_commands.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/store.h"

namespace velk::sim {

class ScaleService {
 public:
  ScaleService(Store& store, Faults& faults, Log& log)
      : store_(store), faults_(faults), log_(log) {}

  // Reads answer by the rules of the scale's tables (scalelink/scale_memory.h). A faulted read
  // delivers no record. The answer carries the request's sequence number.
  protocol::Answer Handle(const protocol::Request& request);

 private:
  protocol::Answer Respond(const protocol::Request& request);
  protocol::Answer Do(const protocol::Request& request);
  protocol::Answer NextTotals(int32_t after);
  // kResultScaleFailure for a store failure, logged.
  int32_t Stored(bool ok, const std::string& error);

  Store& store_;
  Faults& faults_;
  Log& log_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SCALE_SERVICE_H_
