#include "scalelink/status_text.h"

#include "scalelink/local_record_link.h"

namespace velk {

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
    default:
      return std::nullopt;
  }
}

}  // namespace velk
