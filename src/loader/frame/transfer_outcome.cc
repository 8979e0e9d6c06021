#include "loader/frame/transfer_outcome.h"

#include <optional>
#include <string_view>

#include "scalelink/result_codes.h"
#include "scalelink/status_text.h"

namespace velk {

PluReadOutcome ClassifyPluRead(HRESULT status, int32_t result) {
  if (status < 0) return PluReadOutcome::kLinkFailed;
  if (result == kResultNoSuchRecord || result == kResultBadNumber) {
    return PluReadOutcome::kNoSuchPlu;
  }
  return result < 0 ? PluReadOutcome::kScaleFailed : PluReadOutcome::kRead;
}

std::string DescribeTransfer(HRESULT status, int32_t result) {
  std::string text = "status " + StatusHex(status) + ", result " + std::to_string(result);
  std::optional<std::string_view> name = ResultName(result);
  if (!name && status < 0) name = StatusName(status);
  if (name) text += ": " + std::string(*name);
  return text;
}

std::string DescribeStatus(HRESULT status) {
  std::string text = "status " + StatusHex(status);
  if (std::optional<std::string_view> name = StatusName(status)) text += ": " + std::string(*name);
  return text;
}

}  // namespace velk
