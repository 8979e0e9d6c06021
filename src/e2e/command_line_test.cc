#include <gtest/gtest.h>

#include "testing/process.h"

namespace velk {
namespace {

TEST(CommandLineTest, WithoutArgumentsPrintsTheBannerAndFails) {
  ProcessResult result = RunProcess(VelkConsCommand({}), {}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "VelkCons.exe ver. 1.1\nVelkCons.exe has started...\n");
  EXPECT_EQ(result.err, "Command line error.\n");
}

}  // namespace
}  // namespace velk
