// The message texts of the statuses a scale link returns, as the reporter shows them, and the
// short names of statuses and results that console lines use.
#ifndef VELKCONS_SCALELINK_STATUS_TEXT_H_
#define VELKCONS_SCALELINK_STATUS_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scalelink/velksm_tlb.h"

namespace velk {

// The text for `status`, or nothing when the status has none.
std::optional<std::string_view> StatusMessageText(HRESULT status);

// "0x80040214".
std::string StatusHex(HRESULT status);

// Short names for console lines, as in "timeout" or "connection lost"; nothing for a value that
// has none. Results from -1 to -3 mean different things to different operations and have none.
std::optional<std::string_view> ResultName(int32_t result);
std::optional<std::string_view> StatusName(HRESULT status);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_STATUS_TEXT_H_
