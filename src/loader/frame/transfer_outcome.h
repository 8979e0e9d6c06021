// How the upload sections read the results of the scale's record transfers. The link answers
// each ReadPLU and WritePLU with a status and a result argument (scalelink/result_codes.h);
// these predicates are the one place that turns them into the sections' decisions.
#ifndef VELKCONS_LOADER_FRAME_TRANSFER_OUTCOME_H_
#define VELKCONS_LOADER_FRAME_TRANSFER_OUTCOME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "scalelink/stream_diagnostics.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

enum class PluReadOutcome {
  kRead,         // the record is loaded
  kNoSuchPlu,    // the scale holds no PLU of that number (or cannot: outside its table)
  kScaleFailed,  // the scale answered, but could not load the record
  kLinkFailed,   // the link could not ask the scale
};

PluReadOutcome ClassifyPluRead(HRESULT status, int32_t result);

// A write failed when the scale refused it (result below 0) or the link could not deliver it
// (status below 0): a record is never counted as written when it was not.
constexpr bool RecordWriteFailed(HRESULT status, int32_t result) {
  return status < 0 || result < 0;
}

// What a transfer did, for the results that mean one thing to a read and another to a write.
enum class TransferKind {
  kRead,     // -1: the scale holds no such record
  kWrite,    // a negative result of the scale's own: it refused the record
  kCommand,  // a negative result of the scale's own: it refused the command
};

// "status 0x80040212, result -102: connection lost": a transfer's outcome as standard error
// names it, the status in the hexadecimal form support staff look it up in, and the meaning of
// the result (or of the status, when the result has none). Results that mean something only to
// an operation, such as -1, are named by `kind` ("result -1: refused by the scale"). A failed
// call (status below 0) ends with the reason the link gave for it, which this takes from the
// program's sink `reasons` (none when null): "...: timeout: no answer within 300 ms".
std::string DescribeTransfer(StreamDiagnostics* reasons, HRESULT status, int32_t result,
                             std::optional<TransferKind> kind = std::nullopt);

// "status 0x80040211: timeout", for a call that gives only a status; with the link's reason as
// above.
std::string DescribeStatus(StreamDiagnostics* reasons, HRESULT status);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_TRANSFER_OUTCOME_H_
