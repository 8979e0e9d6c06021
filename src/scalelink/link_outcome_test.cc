/*
 * Runs LinkOutcome over one Status for each of its failing branches, then over success.
 */
#include "scalelink/link_outcome.h"

#include <gtest/gtest.h>

#include "scalelink/result_codes.h"

namespace velk {
namespace {

TEST(LinkOutcome, EachFailureIsToldWithItsStatusAndResult) {
  struct Case {
    Status failure;
    HRESULT status;
    int32_t result;
  } cases[] = {
      {Status::Timeout("no answer within 250 ms"), kVelkETimeout, kResultTimeout},
      {Status::Closed("the scale closed the connection"), kVelkEConnectionLost,
       kResultConnectionLost},
      {Status::Invalid("malformed answer: ..."), kVelkEProtocol, kResultProtocolError},
      {Status::Coded(std::errc::not_connected, "not connected"), kVelkENotConnected,
       kResultNotConnected},
      {Status::Coded(std::errc::value_too_large, "label text: too long"), kEInvalidArg,
       kResultFieldTooLong},
      {Status::Coded(std::errc::operation_in_progress, "operations in flight"), kEUnexpected,
       kResultProtocolError},
      {Status::Coded(std::errc::device_or_resource_busy, "the scale is busy"), kVelkEBusy,
       kResultBusy},
      {Status::Error("connect", std::errc::connection_refused), kVelkEUnreachable,
       kResultNotConnected},
  };
  // Both values are compared because results repeat: two rows share kResultProtocolError and two
  // share kResultNotConnected, and only the status tells them apart.
  for (const Case& c : cases) {
    // Names the row when a check fails, since the loop runs the same lines for each.
    SCOPED_TRACE(c.failure.Message());
    int32_t result = 0;
    EXPECT_EQ(LinkOutcome(c.failure, &result), c.status);
    EXPECT_EQ(result, c.result);
  }
  // Starts from a result already set, so that a write on success would show.
  int32_t answered = kResultNoSuchRecord;
  EXPECT_EQ(LinkOutcome(Status(), &answered), kSOk);
  EXPECT_EQ(answered, kResultNoSuchRecord) << "the scale's result stays";
}

}  // namespace
}  // namespace velk
