#include "loader/frame/transfer_outcome.h"

#include <gtest/gtest.h>

#include <sstream>

#include "scalelink/result_codes.h"

namespace velk {
namespace {

// A result the scale answered is named by what it means to the operation; one of the link by
// the link's own name, whatever the operation.
TEST(DescribeTransferTest, ResultsAreNamedByTheirMeaningToTheOperation) {
  struct Case {
    HRESULT status;
    int32_t result;
    std::optional<TransferKind> kind;
    std::string text;
  };
  const Case cases[] = {
      {0, -1, TransferKind::kWrite, "status 0x00000000, result -1: refused by the scale"},
      {0, -3, TransferKind::kCommand, "status 0x00000000, result -3: refused by the scale"},
      {0, -1, TransferKind::kRead, "status 0x00000000, result -1: no such record"},
      {0, -2, TransferKind::kRead, "status 0x00000000, result -2"},
      {0, -5, TransferKind::kWrite, "status 0x00000000, result -5: scale failure"},
      {0, -1, std::nullopt, "status 0x00000000, result -1"},
      {kVelkEConnectionLost, kResultConnectionLost, TransferKind::kWrite,
       "status 0x80040212, result -102: connection lost"},
      {kVelkETimeout, 0, TransferKind::kWrite, "status 0x80040211, result 0: timeout"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeTransfer(nullptr, c.status, c.result, c.kind), c.text);
  }
}

// A failed call's line ends with the reason the sink kept for it, once: a later failure that
// told none must not carry it. A reason that repeats the result's name is not said twice, and a
// call that did not fail leaves the reason for the call it belongs to.
TEST(DescribeTransferTest, AFailedCallTakesTheReasonItsSinkKept) {
  std::ostringstream lines;
  StreamDiagnostics sink(lines);
  sink.FailureReason("no answer within 300 ms");
  EXPECT_EQ(DescribeTransfer(&sink, kSOk, -1, TransferKind::kWrite),
            "status 0x00000000, result -1: refused by the scale");
  EXPECT_EQ(DescribeTransfer(&sink, kVelkETimeout, kResultTimeout),
            "status 0x80040211, result -101: timeout: no answer within 300 ms");
  EXPECT_EQ(DescribeStatus(&sink, kVelkETimeout), "status 0x80040211: timeout");
  sink.FailureReason("connection lost");
  EXPECT_EQ(DescribeStatus(&sink, kVelkEConnectionLost), "status 0x80040212: connection lost");
  EXPECT_EQ(lines.str(), "");
}

}  // namespace
}  // namespace velk
