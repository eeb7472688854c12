// A selection line that the query's expression names may not be deleted in
// "QSLCT EDIT": the expression would name a line the query no longer has,
// and every reader of the query would fail to build it (200650). The
// Query BY REGION, whose expression is "1", from the demo menu (option 6)
// through the real program on a root seeded from data/: delete mode on line
// 1 and ACK DEL are refused with the protection's message, and the line is
// still there. The case is the committed script of
// tests/e2e/screens/query/by_region_delete_named with its committed
// screens, headless and on the ncurses backend in a tmux pane.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/by_region_delete_named";

class QueryEditRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(QueryEditRefusal, ALineTheExpressionNamesIsNotDeleted) {
  const std::string dir = work.path() + "/headless";
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, dir,
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string refused = test::file_text(dir + "/actual/screen.004");
  EXPECT_NE(refused.find("The record may not be deleted."), std::string::npos) << refused;
  EXPECT_NE(refused.find("CUSTOMER REGION"), std::string::npos) << refused;
}

TEST_F(QueryEditRefusal, TheSameOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
}

}  // namespace
}  // namespace vorn
