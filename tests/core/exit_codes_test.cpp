/*
 * Checks that exit_status_for passes 0 to 255 unchanged, and prints other codes and cuts them to
 * their low byte: 200020 - 781 * 256 = 84. For 256 that byte is 0, which would mean success, so
 * 255 is given.
 */
#include "core/exit_codes.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ExitCodes, CodesAboveAByteKeepAFailingStatus) {
  struct Case {
    int64_t code;
    int status;
    const char* printed;
  } cases[] = {{0, 0, ""},           {1, 1, ""},
               {37, 37, ""},         {255, 255, ""},
               {256, 255, "exit code 256\n"},
               {200020, 84, "exit code 200020\n"},
               {300530, 242, "exit code 300530\n"},
               {-1, 255, "exit code -1\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_for(c.code), c.status) << c.code;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.code;
  }
}

}  // namespace
}  // namespace vorn
