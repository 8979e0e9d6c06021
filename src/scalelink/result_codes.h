// The results and statuses of the scale link's operations. docs/protocol.md has the table.
//
// When the scale answers, the status (HRESULT) is 0 and the result out-parameter carries the
// scale's answer: 0 for success, a negative value when the scale refused. When the link itself
// failed (no connection, no answer in time, a broken or garbled connection), the status is
// negative and the result is one of the link results, all -100 or below; a scale's answer with
// such a result is a protocol error.
#ifndef VELKCONS_SCALELINK_RESULT_CODES_H_
#define VELKCONS_SCALELINK_RESULT_CODES_H_

#include <cstdint>

#include "scalelink/velksm_tlb.h"

namespace velk {

// Results the scale answers.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultNoSuchRecord = -1;  // reads: the scale holds no such record
constexpr int32_t kResultReadError = -2;     // ReadNextPLUTotal: read error, ask again
constexpr int32_t kResultNoMoreTotals = -3;  // ReadNextPLUTotal: no PLU with totals follows
constexpr int32_t kResultBadNumber = -4;     // the number is outside the scale's table
constexpr int32_t kResultScaleFailure = -5;  // the scale could not store or load the record
constexpr int32_t kResultBadVersion = -6;    // handshake: the scale speaks another version
constexpr int32_t kResultBusy = -7;          // handshake: the scale serves all it can at once
// A chained write behind a refused one of its chain: not applied, nothing changed.
constexpr int32_t kResultNotApplied = -8;

// Results of the link itself; every value at or below kResultLinkFailure is one.
constexpr int32_t kResultLinkFailure = -100;
constexpr int32_t kResultNotConnected = -100;    // no open connection (never opened, closed,
                                                 // or lost by an earlier call)
constexpr int32_t kResultTimeout = -101;         // no answer within VELKSM_TIMEOUT_MS
constexpr int32_t kResultConnectionLost = -102;  // the connection broke or the scale closed it
constexpr int32_t kResultProtocolError = -103;   // the answer was malformed or unexpected
constexpr int32_t kResultFieldTooLong = -104;    // a text of the record is too long to send

// Statuses of the link's failures.
constexpr HRESULT kVelkENotConnected = static_cast<HRESULT>(0x80040210u);
constexpr HRESULT kVelkETimeout = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT kVelkEConnectionLost = static_cast<HRESULT>(0x80040212u);
constexpr HRESULT kVelkEProtocol = static_cast<HRESULT>(0x80040213u);
constexpr HRESULT kVelkEUnreachable = static_cast<HRESULT>(0x80040214u);  // connect failed
constexpr HRESULT kVelkEConfig = static_cast<HRESULT>(0x80040215u);       // a bad setting
constexpr HRESULT kVelkEBusy = static_cast<HRESULT>(0x80040216u);  // the scale has no place free
// The scale-link component that the settings name cannot be created.
constexpr HRESULT kVelkEComponent = static_cast<HRESULT>(0x80040217u);
// A text too long to send: kEInvalidArg, with kResultFieldTooLong.

}  // namespace velk

#endif  // VELKCONS_SCALELINK_RESULT_CODES_H_
