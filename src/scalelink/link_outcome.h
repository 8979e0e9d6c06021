// Where a failure inside the scale link becomes what ITVelkSM tells: its status (HRESULT) and
// the call's result (result_codes.h). Inside, the link passes its failures as Status values:
//
//   timed_out()                        no answer in time          kVelkETimeout, kResultTimeout
//   closed()                           the connection broke       kVelkEConnectionLost,
//                                                                 kResultConnectionLost
//   invalid()                          an answer malformed or     kVelkEProtocol,
//                                      unexpected                 kResultProtocolError
//   Coded(not_connected)               no open connection         kVelkENotConnected,
//                                                                 kResultNotConnected
//   Coded(value_too_large)             a text too long to send    kEInvalidArg,
//                                                                 kResultFieldTooLong
//   Coded(operation_in_progress)       a call while operations    kEUnexpected,
//                                      are in flight              kResultProtocolError
//   Coded(device_or_resource_busy)     the scale has no place     kVelkEBusy, kResultBusy
//   any other error                    the connect failed         kVelkEUnreachable,
//                                                                 kResultNotConnected
#ifndef VELKCONS_SCALELINK_LINK_OUTCOME_H_
#define VELKCONS_SCALELINK_LINK_OUTCOME_H_

#include <cstdint>

#include "platform/status.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// 0 for ok, leaving `*result` as it is; otherwise the failure's status, with its result in
// `*result`.
HRESULT LinkOutcome(const Status& status, int32_t* result);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LINK_OUTCOME_H_
