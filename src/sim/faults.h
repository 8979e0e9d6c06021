// Faults the simulator plays on request, for rehearsing failures (`velkscale serve --fault`):
//   OP[:N]=R[*C]   the scale answers OP (on record N only) with result R without doing it,
//                  C times (default: every time); the first rule that matches is used
//   TotalStatus:N=S  every value of PLU N's totals carries status S
//   drop=K         the connection is closed when the K-th request since start-up arrives
//   delay=MS       every answer waits MS milliseconds (0 to 60000; the last one given counts)
//   Alter:N=FIELD  record N is stored with FIELD altered (field_alteration.h), its write
//                  acknowledged as usual
// Safe to use from several connections at once.
#ifndef VELKCONS_SIM_FAULTS_H_
#define VELKCONS_SIM_FAULTS_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/status.h"
#include "scalelink/protocol.h"
#include "sim/field_alteration.h"

namespace velk::sim {

class Faults {
 public:
  // Adds one SPEC; Invalid, with a message that names it and says what is wrong with it,
  // changing nothing.
  Status Add(const std::string& spec);

  // The result that a rule makes the scale answer for `op` on `number`; uses up one of the
  // rule's count.
  std::optional<int32_t> Result(protocol::Op op, int32_t number);
  std::optional<int32_t> TotalStatus(int32_t plu) const;
  // Alters the record of a write as the Alter rules for its number say.
  void AlterWrite(protocol::Request* request) const;
  bool HasAlterations() const;
  // Counts one arriving request; true when its connection is to be dropped.
  bool CountRequest();
  // Whether the next request counted would be dropped; counts nothing.
  bool NextRequestDrops() const;
  int delay_ms() const;

 private:
  struct Rule {
    protocol::Op op;
    std::optional<int32_t> number;
    int32_t result;
    std::optional<int64_t> remaining;  // none: every time
  };

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::map<int32_t, int32_t> total_status_;
  std::multimap<int32_t, AlterableField> alterations_;
  std::set<int64_t> drops_;
  int64_t requests_ = 0;
  int delay_ms_ = 0;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_FAULTS_H_
