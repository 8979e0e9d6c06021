/*
 * Turns the statuses and results of a scale link into words through fixed switches.
 * StatusMessageText gives full sentences, while StatusName and ResultName give short phrases. A
 * value without an entry yields nothing, and the caller then has to show it another way, for
 * example through StatusHex.
 */
#include "scalelink/status_text.h"

#include <cstdio>

#include "scalelink/local_record_link.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_plugin.h"

namespace velk {

// The views point to string literals, so they stay valid for the whole run and nobody has to free
// them.
std::optional<std::string_view> StatusMessageText(HRESULT status) {
  switch (status) {
    case kEFail:
      return "Unspecified error";
    case kEInvalidArg:
      return "The parameter is incorrect.";
    case kEPointer:
      return "Invalid pointer";
    case kEUnexpected:
      return "Catastrophic failure";
    case kEOutOfMemory:
      return "Not enough memory resources are available to complete this operation.";
    case kENotImpl:
      return "Not implemented";
    case kENoInterface:
      return "No such interface supported";
    case kClassNotRegistered:
      return "Class not registered";
    case kVelkNotDelivered:
      return "The scale did not deliver this record.";
    case kVelkENotConnected:
      return "The link to the scale is not open.";
    case kVelkETimeout:
      return "The scale did not answer in time.";
    case kVelkEConnectionLost:
      return "The connection to the scale was lost.";
    case kVelkEProtocol:
      return "The scale's answer could not be understood.";
    case kVelkEUnreachable:
      return "The scale cannot be reached.";
    case kVelkEConfig:
      return "The scale link's settings are invalid.";
    case kVelkEBusy:
      return "The scale is busy: it serves as many connections as it can.";
    case kVelkEComponent:
      return "The scale-link component cannot be created.";
    case kVelkEInterfaceVersion:
      return "The scale-link component was built for another version of the interface.";
    default:
      // Success lands here too, since kSOk has no entry.
      return std::nullopt;
  }
}

std::string StatusHex(HRESULT status) {
  char hex[16];
  // The cast shows a negative status as its bit pattern: kVelkEUnreachable becomes 0x80040214. Ten
  // characters and the closing null fit the buffer.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(status));
  return hex;
}

std::optional<std::string_view> ResultName(int32_t result) {
  switch (result) {
    case kResultBadNumber:
      return "number outside the scale's table";
    case kResultScaleFailure:
      return "scale failure";
    case kResultBadVersion:
      return "other protocol version";
    case kResultNotApplied:
      return "not applied after an earlier refusal";
    // kResultLinkFailure has the same value, -100, so it cannot have a case of its own beside this
    // one.
    case kResultNotConnected:
      return "not connected";
    case kResultTimeout:
      return "timeout";
    case kResultConnectionLost:
      return "connection lost";
    case kResultProtocolError:
      return "protocol error";
    case kResultFieldTooLong:
      return "field too long";
    default:
      // Besides unknown values, this covers 0, the results from -1 to -3 and kResultBusy.
      return std::nullopt;
  }
}

// Uses the same words as ResultName for a missing connection, a timeout, a lost connection and a
// protocol error, so these failures read alike whether the status or the result is printed. Of the
// general codes, kEInvalidArg alone has a short name.
std::optional<std::string_view> StatusName(HRESULT status) {
  switch (status) {
    case kVelkNotDelivered:
      return "record not delivered";
    case kVelkENotConnected:
      return "not connected";
    case kVelkETimeout:
      return "timeout";
    case kVelkEConnectionLost:
      return "connection lost";
    case kVelkEProtocol:
      return "protocol error";
    case kVelkEUnreachable:
      return "scale unreachable";
    case kVelkEConfig:
      return "invalid link settings";
    case kVelkEBusy:
      return "scale busy";
    case kVelkEComponent:
      return "component cannot be created";
    case kEInvalidArg:
      return "invalid argument";
    default:
      return std::nullopt;
  }
}

}  // namespace velk
