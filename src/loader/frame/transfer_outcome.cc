/*
 * Sorts a read's status and result into an outcome and words transfers for error text.
 * ClassifyPluRead looks at the status first; DescribeTransfer instead tries a name for the result,
 * then one for a failed status, then the meaning to the operation.
 */
#include "loader/frame/transfer_outcome.h"

#include <optional>
#include <string_view>

#include "scalelink/result_codes.h"
#include "scalelink/status_text.h"

namespace velk {

PluReadOutcome ClassifyPluRead(HRESULT status, int32_t result) {
  // The status decides first: when it is negative, even kResultNoSuchRecord is taken as a link
  // failure and not as a missing PLU.
  if (status < 0) return PluReadOutcome::kLinkFailed;
  if (result == kResultNoSuchRecord || result == kResultBadNumber) {
    return PluReadOutcome::kNoSuchPlu;
  }
  return result < 0 ? PluReadOutcome::kScaleFailed : PluReadOutcome::kRead;
}

namespace {

// The meaning of a result the scale answered that has no name of its own.
std::optional<std::string_view> OperationResultName(int32_t result, TransferKind kind) {
  if (result >= 0 || result <= kResultLinkFailure) return std::nullopt;
  switch (kind) {
    case TransferKind::kRead:
      if (result == kResultNoSuchRecord) return "no such record";
      return std::nullopt;
    case TransferKind::kWrite:
    case TransferKind::kCommand:
      return "refused by the scale";
  }
  return std::nullopt;
}

}  // namespace

std::string DescribeTransfer(HRESULT status, int32_t result, std::optional<TransferKind> kind) {
  std::string text = "status " + StatusHex(status) + ", result " + std::to_string(result);
  std::optional<std::string_view> name = ResultName(result);
  if (!name && status < 0) name = StatusName(status);
  // With status 0 and result -1, a write gives "refused by the scale" and a read "no such record";
  // without a kind only the numbers remain.
  if (!name && status >= 0 && kind) name = OperationResultName(result, *kind);
  if (name) text += ": " + std::string(*name);
  return text;
}

std::string DescribeStatus(HRESULT status) {
  std::string text = "status " + StatusHex(status);
  if (std::optional<std::string_view> name = StatusName(status)) text += ": " + std::string(*name);
  return text;
}

}  // namespace velk
