#include "platform/status.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(StatusTest, EachFailureSaysWhatFailedAndWhyAndKeepsItsKind) {
  struct Case {
    Status status;
    Status::Kind kind;
    std::string message;
    bool missing;
  } cases[] = {
      {Status(), Status::Kind::kOk, "", false},
      {Status::Error("sync", std::error_code()), Status::Kind::kOk, "", false},
      {Status::Error("open", std::errc::no_such_file_or_directory), Status::Kind::kError,
       "open: " + std::make_error_code(std::errc::no_such_file_or_directory).message(), true},
      {Status::Error("line 3: no such PLU"), Status::Kind::kError, "line 3: no such PLU", false},
      {Status::Timeout("no answer within 500 ms"), Status::Kind::kTimeout,
       "no answer within 500 ms", false},
      {Status::Closed("the scale closed the connection"), Status::Kind::kClosed,
       "the scale closed the connection", false},
      {Status::Invalid("a frame of 70000 bytes"), Status::Kind::kInvalid, "a frame of 70000 bytes",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.status.kind(), c.kind);
    EXPECT_EQ(c.status.ok(), c.kind == Status::Kind::kOk);
    EXPECT_EQ(c.status.Message(), c.message);
    EXPECT_EQ(c.status.missing(), c.missing);
  }
}

TEST(StatusTest, ACodedFailureIsToldInItsWordsAndKnownByItsCode) {
  const Status busy = Status::Coded(std::errc::device_or_resource_busy, "every place is taken");
  EXPECT_EQ(busy.kind(), Status::Kind::kError);
  EXPECT_EQ(busy.code(), std::errc::device_or_resource_busy);
  EXPECT_EQ(busy.Message(), "every place is taken");
  EXPECT_EQ(busy.Within("127.0.0.1:5327").Message(), "127.0.0.1:5327: every place is taken");
  EXPECT_EQ(busy.Within("127.0.0.1:5327").code(), std::errc::device_or_resource_busy);
}

TEST(StatusTest, ContextGoesBeforeTheMessageAndTheKindStays) {
  const Status timed_out = Status::Timeout("no answer").Within("127.0.0.1:5327");
  EXPECT_TRUE(timed_out.timed_out());
  EXPECT_EQ(timed_out.Message(), "127.0.0.1:5327: no answer");
  const Status refused = Status::Error("sync", std::errc::io_error).Within("plureport.txt");
  EXPECT_EQ(refused.code(), std::errc::io_error);
  EXPECT_EQ(refused.Message(),
            "plureport.txt: sync: " + std::make_error_code(std::errc::io_error).message());
  EXPECT_TRUE(Status().Within("x").ok());
  EXPECT_EQ(Status().Within("x").Message(), "");
}

}  // namespace
}  // namespace velk
