// What the simulated scale does with a request: the rules of its tables, the totals statuses,
// command 38 and the faults, on top of the store. Sockets and frames are the server's business.
#ifndef VELKCONS_SIM_SCALE_SERVICE_H_
#define VELKCONS_SIM_SCALE_SERVICE_H_

#include <span>
#include <string>
#include <vector>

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
  // Answers `requests` in their order as Handle would one after another, but with one commit
  // for all their writes, which `answers` may be given only once HandleBatch returned; a read
  // sees the writes before it. When the store fails anywhere in the batch, the batch is rolled
  // back and done again a request at a time, so that each write gets the result of its own
  // transaction. Faults are drawn once for each request.
  void HandleBatch(std::span<const protocol::Request> requests,
                   std::vector<protocol::Answer>* answers);

 private:
  // Answers without the store, the handshake or by a fault; false when the store is to answer.
  bool Respond(const protocol::Request& request, protocol::Answer* answer);
  // Fills the fresh `answer` from the store; sets `failure` to the store's error when it failed
  // (the answer says kResultScaleFailure). A write is stored as the Alter faults alter it.
  void Do(const protocol::Request& request, protocol::Answer* answer, std::string* failure);
  void Apply(const protocol::Request& request, protocol::Answer* answer, std::string* failure);
  void NextTotals(int32_t after, protocol::Answer* answer, std::string* failure);
  // ReadPLUTotals: the answers that ReadNextPLUTotal would give one after another, each PLU
  // after the first counted as the request it stands for, so that the faults act as on calls.
  void ManyTotals(const protocol::Request& request, protocol::Answer* answer, std::string* failure);
  // Gives the requests marked `stored` their answers from the store in one transaction; false,
  // with the store's error, when it failed anywhere.
  bool TryBatch(std::span<const protocol::Request> requests, const std::vector<bool>& stored,
                std::vector<protocol::Answer>* answers, std::string* failure);

  Store& store_;
  Faults& faults_;
  Log& log_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_SCALE_SERVICE_H_
