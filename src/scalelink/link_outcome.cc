/*
 * Turns a Status from inside the link into the pair a caller gets: an HRESULT returned and a
 * result written by Told.
 */
#include "scalelink/link_outcome.h"

#include "scalelink/result_codes.h"

namespace velk {
namespace {

HRESULT Told(HRESULT status, int32_t link_result, int32_t* result) {
  *result = link_result;
  return status;
}

}  // namespace

HRESULT LinkOutcome(const Status& status, int32_t* result) {
  if (status.ok()) return kSOk;
  if (status.timed_out()) return Told(kVelkETimeout, kResultTimeout, result);
  if (status.closed()) return Told(kVelkEConnectionLost, kResultConnectionLost, result);
  if (status.invalid()) return Told(kVelkEProtocol, kResultProtocolError, result);
  // The three kinds are settled above; the rest is told apart by its error code, compared with
  // portable std::errc conditions.
  const std::error_code code = status.code();
  if (code == std::errc::not_connected) {
    return Told(kVelkENotConnected, kResultNotConnected, result);
  }
  if (code == std::errc::value_too_large) return Told(kEInvalidArg, kResultFieldTooLong, result);
  if (code == std::errc::operation_in_progress) {
    return Told(kEUnexpected, kResultProtocolError, result);
  }
  if (code == std::errc::device_or_resource_busy) return Told(kVelkEBusy, kResultBusy, result);
  // A refused connection, for one, matches no code above and ends here.
  return Told(kVelkEUnreachable, kResultNotConnected, result);
}

}  // namespace velk
