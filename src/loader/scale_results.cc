/*
 * Turns the status and result of a scale call into an outcome or a readable text.
 */
#include "loader/scale_results.h"

#include <cstdio>

#include "scalelink/result_codes.h"

namespace velk {

PluReadOutcome ClassifyPluRead(HRESULT status, int32_t result) {
  // A failed call is settled first, whatever the result holds.
  if (status < 0) return PluReadOutcome::kFailed;
  if (result == kResultNoSuchRecord || result == kResultBadNumber) {
    return PluReadOutcome::kNoSuchPlu;
  }
  return result < 0 ? PluReadOutcome::kFailed : PluReadOutcome::kRead;
}

std::string DescribeTransfer(HRESULT status, int32_t result) {
  char hex[16];
  // The cast prints a negative status as its 32 bits: -1 gives 0xFFFFFFFF.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(status));
  return "status " + std::string(hex) + ", result " + std::to_string(result);
}

}  // namespace velk
