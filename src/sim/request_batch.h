// Requests that arrived together on one connection, done in one transaction of the store and
// answered once it is committed: a read sees the writes before it, and no answer goes out
// before the commit. Each answer is encoded as soon as it is done, so that a batch holds the
// bytes of its answers, never their records: it is full once those reach kBatchAnswerBytes,
// and so holds at most that and one answer, whatever the count of requests.
//
// When the store fails anywhere in a batch, the transaction is rolled back and the batch's
// requests are done again one at a time, in order and with no other connection's call in
// between, so that each write gets the result of its own commit and no write is acknowledged
// that was not stored. Faults are drawn once for each request.
//
// The batch keeps the connection's chain of chained writes (write_chain.h): a chained write
// behind a refusal in its chain is answered kResultNotApplied and neither drawn a fault nor
// stored; a batch done again decides its chained writes again from where the batch began.
#ifndef VELKCONS_SIM_REQUEST_BATCH_H_
#define VELKCONS_SIM_REQUEST_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "scalelink/protocol.h"
#include "sim/scale_service.h"
#include "sim/store.h"
#include "sim/write_chain.h"

namespace velk::sim {

// The primary bound of a batch: the bytes of its answers.
inline constexpr size_t kBatchAnswerBytes = 64 * 1024;
// And the count of its requests, whose answers wait for the last of them.
inline constexpr size_t kBatchRequests = 256;

class RequestBatch {
 public:
  // An answer as the log tells it, and where its frame ends in frames().
  struct Answered {
    protocol::Op op = protocol::Op::kHello;
    int32_t number = 0;  // the request's number; the version for the handshake
    int32_t result = 0;
    size_t end = 0;
  };

  explicit RequestBatch(ScaleService& service) : service_(service) {}

  // Begins a new batch, forgetting the answers of the last one.
  void Clear();
  // Does `request`, decoded from `body`, which must stay in place until Commit returns.
  // `alone`: no other request waits behind it, so it needs no transaction of the batch. Fails
  // (Invalid) when its answer cannot be encoded; the batch is then full. A failing store fails
  // no Add: the batch is then full, and Commit does its requests again.
  Status Add(std::string_view body, const protocol::Request& request, bool alone);
  // Takes no further request: at its bounds, or after a failure.
  bool full() const;
  bool empty() const { return answered_.empty(); }
  // Commits the writes; when the store failed, does every request again alone. Fails (Invalid)
  // when an answer done again could not be encoded: answered() then ends before it.
  Status Commit();

  const std::vector<Answered>& answered() const { return answered_; }
  // The answers' frames, one after the other.
  std::string_view frames() const { return frames_; }

 private:
  // What a request done again needs: its body, and whether the store answered it.
  struct Done {
    std::string_view body;
    bool stored = false;
    size_t begin = 0;  // where its frame begins in frames_
    protocol::Op op = protocol::Op::kHello;
    uint32_t sequence = 0;
    uint32_t chain = 0;
  };

  Status Encode();
  // Answers a chained write that its chain holds back.
  void NotApplied(protocol::Op op, uint32_t sequence);
  // Does the stored requests again, each alone, keeping the answers of the others.
  Status Redo();

  ScaleService& service_;
  std::optional<Store::Transaction> transaction_;
  Status failure_;  // the store's, which ended the batch
  WriteChain chain_;
  WriteChain chain_at_start_;  // as the batch found it, for a batch done again
  bool unencodable_ = false;
  std::vector<Answered> answered_;
  std::vector<Done> done_;
  std::string frames_;
  // One answer at a time, and its frame before it joins the others.
  protocol::Answer answer_;
  std::string frame_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_REQUEST_BATCH_H_
