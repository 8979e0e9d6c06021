#include "loader/scale_results.h"

#include "scalelink/result_codes.h"

namespace velk {

PluReadOutcome ClassifyPluRead(HRESULT status, int32_t result) {
  if (status < 0) return PluReadOutcome::kFailed;
  if (result == kResultNoSuchRecord || result == kResultBadNumber) {
    return PluReadOutcome::kNoSuchPlu;
  }
  return result < 0 ? PluReadOutcome::kFailed : PluReadOutcome::kRead;
}

}  // namespace velk
