// The chained writes of one connection (WritePLUChained, protocol version 4): the scale does a
// chained write only while no earlier write of its chain on the connection was refused, that is
// answered a negative result. A chained write whose chain is not that of the connection's last
// chained write begins that chain afresh.
#ifndef VELKCONS_SIM_WRITE_CHAIN_H_
#define VELKCONS_SIM_WRITE_CHAIN_H_

#include <cstdint>

#include "scalelink/protocol.h"

namespace velk::sim {

class WriteChain {
 public:
  // Whether the request of `op` in chain `chain` is to be done: any request but a chained write
  // is; a chained write is held back behind a refusal in its chain.
  bool Admits(protocol::Op op, uint32_t chain) {
    if (op != protocol::Op::kWritePluChained) return true;
    if (!started_ || chain != chain_) {
      started_ = true;
      chain_ = chain;
      broken_ = false;
    }
    return !broken_;
  }

  // The result the request admitted last was answered: a refused chained write breaks its chain.
  void Answered(protocol::Op op, int32_t result) {
    if (op == protocol::Op::kWritePluChained && result < 0) broken_ = true;
  }

 private:
  bool started_ = false;
  uint32_t chain_ = 0;
  bool broken_ = false;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_WRITE_CHAIN_H_
