// Every test of this binary leaves the error reporting as it found it: a
// test that showed a screen and kept the screen-shown flag would send the
// reports of the tests after it to the error window instead of the notice,
// so that whether they pass depends on the order the tests run in.
#include <gtest/gtest.h>

#include "core/error_report.h"

namespace vorn::test {
namespace {

class ScreenFlagGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { shown_before_ = screen_shown(); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (shown_before_ || !screen_shown()) return;
    reset_error_reporting();
    ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                  << " left the error reporting in screen mode (the screen-shown flag set)";
  }
  bool shown_before_ = false;
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenFlagGuard);
  return true;
}();

}  // namespace
}  // namespace vorn::test
