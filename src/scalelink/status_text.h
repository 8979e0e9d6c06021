// The message texts of the statuses a scale link returns, as the reporter shows them.
#ifndef VELKCONS_SCALELINK_STATUS_TEXT_H_
#define VELKCONS_SCALELINK_STATUS_TEXT_H_

#include <optional>
#include <string_view>

#include "scalelink/velksm_tlb.h"

namespace velk {

// The text for `status`, or nothing when the status has none.
std::optional<std::string_view> StatusMessageText(HRESULT status);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_STATUS_TEXT_H_
