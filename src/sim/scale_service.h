// What the simulated scale does with one request: the rules of its tables, the totals statuses,
// command 38 and the faults, on top of the store. Sockets and frames are the server's business.
#ifndef VELKCONS_SIM_SCALE_SERVICE_H_
#define VELKCONS_SIM_SCALE_SERVICE_H_

#include "scalelink/protocol.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/store.h"

namespace velk::sim {

// The command that ends a totals download: the scale clears its PLU totals (a Z report).
constexpr int32_t kClearTotalsCommand = 38;

class ScaleService {
 public:
  ScaleService(Store& store, Faults& faults, Log& log)
      : store_(store), faults_(faults), log_(log) {}

  // Texts and shop names that were never written read as empty records; a PLU or label format
  // that was never written is kResultNoSuchRecord. A faulted read delivers no record. The
  // answer carries the request's sequence number.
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
