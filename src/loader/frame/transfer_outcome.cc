#include "loader/frame/transfer_outcome.h"

#include <optional>
#include <string_view>
#include <utility>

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

// `text` with the meaning `name` and, for a failed call, the reason the link gave for it
// ("no answer within 300 ms"), taken from `reasons`; a reason that only repeats the name stands
// alone.
std::string Named(StreamDiagnostics* reasons, std::string text,
                  std::optional<std::string_view> name, HRESULT status) {
  const std::string why = status < 0 ? TakeFailureReason(reasons) : "";
  if (name && *name != why) text += ": " + std::string(*name);
  if (!why.empty()) text += ": " + why;
  return text;
}

}  // namespace

std::string DescribeTransfer(StreamDiagnostics* reasons, HRESULT status, int32_t result,
                             std::optional<TransferKind> kind) {
  std::string text = "status " + StatusHex(status) + ", result " + std::to_string(result);
  std::optional<std::string_view> name = ResultName(result);
  if (!name && status < 0) name = StatusName(status);
  if (!name && status >= 0 && kind) name = OperationResultName(result, *kind);
  return Named(reasons, std::move(text), name, status);
}

std::string DescribeStatus(StreamDiagnostics* reasons, HRESULT status) {
  return Named(reasons, "status " + StatusHex(status), StatusName(status), status);
}

}  // namespace velk
